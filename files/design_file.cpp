/*
 * Reads a design from CSV and writes one back in the same form. LoadDesign picks how to read the
 * path and gives the text to ParseDesign, which gathers the values by column and leaves building
 * the design to DesignFromColumns. Bad input ends in a UsageError naming the source, and the line
 * where there is one.
 */
#include "files/design_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/model_params.h"
#include "model/number_text.h"
#include "store/csv_lines.h"
#include "store/input_file.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

std::string AtLine(std::string_view source, std::uint64_t line) {
    return std::string(source) + " line " + std::to_string(line);
}

std::vector<std::size_t> ParseHeader(std::string_view source, std::string_view line) {
    std::vector<std::size_t> parameters;
    for (const std::string& name : CsvCells(line)) {
        // The columns found so far go along with each name, as a parameter may be named only once.
        parameters.push_back(DesignColumn(AtLine(source, 1), name, parameters));
    }
    return parameters;
}

}  // namespace

Design ParseDesign(std::string_view source, std::istream& text) {
    std::vector<std::size_t> parameters;
    // One vector per header name, in header order; parameters holds the ParamTable index for the
    // same position.
    std::vector<std::vector<double>> columns;
    CsvLineReader lines(text);
    std::string line;
    // Stays 0 if no line is read, which is how an empty file is told apart below.
    std::uint64_t number = 0;
    while (lines.Next(line)) {
        number = lines.Number();
        if (number == 1) {
            parameters = ParseHeader(source, line);
            columns.resize(parameters.size());
            continue;
        }
        const auto cells = CsvCells(line);
        if (cells.size() != parameters.size()) {
            throw UsageError(AtLine(source, number) + ": " + std::to_string(cells.size()) +
                             (cells.size() == 1 ? " value" : " values") +
                             ", but the header names " + std::to_string(parameters.size()));
        }
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const std::string where =
                AtLine(source, number) + ", " + std::string(ParamTable[parameters[column]].Key);
            // An empty cell gets its own message before ParseReal sees it.
            if (cells[column].empty()) {
                throw UsageError(where + ": missing value");
            }
            columns[column].push_back(ParseReal(where, cells[column]));
        }
    }
    // Tested before the empty check, or a read that failed at once would be reported as an empty
    // file.
    if (lines.Failed()) {
        throw UsageError(std::string(source) + ": cannot read");
    }
    if (number == 0) {
        throw UsageError(std::string(source) + ": empty; a design starts with a header naming " +
                         ParamKeys());
    }
    // Each point adds a value to every column, so the first stands for all of them.
    if (columns.front().empty()) {
        throw UsageError(std::string(source) + ": no points after the header");
    }
    return DesignFromColumns(source, std::move(parameters), columns);
}

Design LoadDesign(const std::string& path, const std::atomic<bool>* stop) {
    const std::string source = "--design " + path;
    std::error_code error;
    // With an error code, status does not throw. A missing path is no directory and not read as a
    // device, so it reaches the plain open below, which reports why it failed.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        throw UsageError(source + ": is a folder");
    }
    // Without a stop flag to watch, a FIFO or device is opened like a regular file.
    if (stop != nullptr && !error && !std::filesystem::is_regular_file(status)) {
        // A FIFO or a device: its writer is waited for, and a stop request heard meanwhile.
        int readError = 0;
        // Reads the whole input into memory before any of it is parsed.
        std::istringstream text(
            ReadWatchingStops(path, std::string().max_size() - 1, *stop, readError));
        if (readError != 0) {
            throw UsageError(source + ": cannot read: " + std::strerror(readError));
        }
        return ParseDesign(source, text);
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
        // The Append functions add to the row, so the last point's cells have to go first.
        row.clear();
        for (std::size_t column = 0; column < design.parameters.size(); ++column) {
            AppendReal(row, design.At(point, column));
        }
        out << row << '\n';
    }
}

}  // namespace orlimar
