#include "csv_format.h"

#include <charconv>
#include <system_error>

namespace orlimar::cli {

namespace {

void Separate(std::string& row) {
    if (!row.empty()) {
        row += ',';
    }
}

}  // namespace

void AppendReal(std::string& row, double value) {
    Separate(row);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    row.append(buffer, result.ptr);
}

void AppendInteger(std::string& row, std::int64_t value) {
    Separate(row);
    row += std::to_string(value);
}

void AppendText(std::string& row, std::string_view text) {
    Separate(row);
    row += text;
}

void AppendCellColumns(std::string& row, std::string_view prefix) {
    for (int i = 0; i < CellCount; ++i) {
        AppendText(row, std::string(prefix) + std::to_string(i));
    }
}

std::string RunHeader(bool detail) {
    std::string header = "step";
    AppendCellColumns(header, "p");
    if (detail) {
        for (const std::string_view prefix : {"att", "rep", "pot", "color"}) {
            AppendCellColumns(header, prefix);
        }
    }
    return header;
}

std::string RunRow(std::int64_t step, const RingModel& model, bool detail) {
    std::string row;
    AppendInteger(row, step);
    for (const TCell& cell : model.Cells) {
        AppendReal(row, cell.Population);
    }
    if (detail) {
        for (const auto field : {&TCell::Attraction, &TCell::Repulsion, &TCell::Potential}) {
            for (const TCell& cell : model.Cells) {
                AppendReal(row, cell.*field);
            }
        }
        for (const TCell& cell : model.Cells) {
            AppendInteger(row, cell.Color);
        }
    }
    return row;
}

}  // namespace orlimar::cli
