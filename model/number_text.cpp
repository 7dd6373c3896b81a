/*
 * Builds CSV rows in a string the caller owns, with every append going through one separator rule.
 * The population header and row put the step first and then the cells in index order, so a change
 * to one must be matched in the other.
 */
#include "model/number_text.h"

#include <charconv>

namespace orlimar {

namespace {

// An empty row means no cell yet, so a first cell with empty text would leave the next one without
// its comma.
void Separate(std::string& row) {
    if (!row.empty()) {
        row += ',';
    }
}

// The shortest round-trip text of `value`, written into `buffer` (no double needs more than 24
// characters).
std::string_view Shortest(double value, char (&buffer)[32]) {
    // to_chars writes no terminating null, so the length comes from result.ptr; the view is valid
    // only while the caller's buffer lives.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

}  // namespace

std::string ShortestRoundTrip(double value) {
    char buffer[32];
    return std::string(Shortest(value, buffer));
}

void AppendReal(std::string& row, double value) {
    Separate(row);
    char buffer[32];
    row += Shortest(value, buffer);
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

std::string PopulationHeader() {
    std::string header = "step";
    AppendCellColumns(header, "p");
    return header;
}

// Step 3 with populations 0.5, 2.0, ... gives "3,0.5,2,...".
std::string PopulationRow(std::int64_t step, const PopulationArray& populations) {
    std::string row;
    AppendInteger(row, step);
    for (const double population : populations) {
        AppendReal(row, population);
    }
    return row;
}

}  // namespace orlimar
