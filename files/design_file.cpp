#include "design_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "input_text.h"
#include "model_params.h"
#include "number_text.h"

namespace orlimar {

namespace {

std::string AtLine(std::string_view source, std::size_t line) {
    return std::string(source) + " line " + std::to_string(line);
}

std::vector<std::size_t> ParseHeader(std::string_view source, std::string_view line) {
    std::vector<std::size_t> parameters;
    for (std::string_view name : Split(line, ',')) {
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            name = name.substr(1, name.size() - 2);
        }
        parameters.push_back(DesignColumn(AtLine(source, 1), name, parameters));
    }
    return parameters;
}

}  // namespace

Design ParseDesign(std::string_view source, std::istream& text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::vector<std::size_t> parameters;
    std::vector<std::vector<double>> columns;
    std::string line;
    std::size_t number = 0;
    while (std::getline(text, line)) {
        ++number;
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (number == 1) {
            std::string_view header = line;
            if (header.starts_with(kByteOrderMark)) {
                header.remove_prefix(kByteOrderMark.size());
            }
            parameters = ParseHeader(source, header);
            columns.resize(parameters.size());
            continue;
        }
        const auto cells = Split(line, ',');
        if (cells.size() != parameters.size()) {
            throw UsageError(AtLine(source, number) + ": " + std::to_string(cells.size()) +
                             (cells.size() == 1 ? " value" : " values") +
                             ", but the header names " + std::to_string(parameters.size()));
        }
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const std::string where =
                AtLine(source, number) + ", " + std::string(ParamTable[parameters[column]].Key);
            if (cells[column].empty()) {
                throw UsageError(where + ": missing value");
            }
            columns[column].push_back(ParseReal(where, cells[column]));
        }
    }
    if (text.bad()) {
        throw UsageError(std::string(source) + ": cannot read");
    }
    if (number == 0) {
        throw UsageError(std::string(source) + ": empty; a design starts with a header naming " +
                         ParamKeys());
    }
    if (columns.front().empty()) {
        throw UsageError(std::string(source) + ": no points after the header");
    }
    return DesignFromColumns(source, std::move(parameters), columns);
}

Design LoadDesign(const std::string& path) {
    const std::string source = "--design " + path;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw UsageError(source + ": is a folder");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw UsageError(source + ": cannot read: " + std::strerror(errno));
    }
    return ParseDesign(source, file);
}

void WriteDesign(const Design& design, std::ostream& out) {
    std::string row;
    for (const std::size_t parameter : design.parameters) {
        AppendText(row, ParamTable[parameter].Key);
    }
    out << row << '\n';
    for (std::size_t point = 0; point < design.Points(); ++point) {
        row.clear();
        for (std::size_t column = 0; column < design.parameters.size(); ++column) {
            AppendReal(row, design.At(point, column));
        }
        out << row << '\n';
    }
}

}  // namespace orlimar
