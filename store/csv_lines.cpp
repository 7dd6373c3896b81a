/*
 * Turns CSV text into lines and lines into cells. CsvFileLines opens a regular file and pulls its
 * lines through a CsvLineReader bound to the same stream. CsvCells works on one line at a time and
 * keeps nothing between calls, so a quoted cell cannot run on into the next line.
 */
#include "store/csv_lines.h"

#include <stdexcept>
#include <utility>

#include "store/input_file.h"
#include "store/input_text.h"

namespace orlimar {

std::vector<std::string> CsvCells(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // Starting with one cell makes an empty line one empty cell, and "a," two.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (c == '"') {
                // The cell goes on after its closing quote: "a"b gives ab.
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

bool CsvLineReader::Next(std::string& line) {
    if (!std::getline(in_, line)) {
        return false;
    }
    ++number_;
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (number_ == 1 && line.starts_with(kByteOrderMark)) {
        line.erase(0, kByteOrderMark.size());
    }
    return true;
}

CsvFileLines::CsvFileLines(const std::string& path) : lines_(in_) {
    if (const std::string problem = OpenRegularFile(path, in_); !problem.empty()) {
        throw UsageError("cannot read '" + path + "': " + problem);
    }
}

std::optional<std::string> CsvFileLines::Line(std::uint64_t index) {
    if (index + 1 < next_) {
        throw std::logic_error("line " + std::to_string(index) + " was read already");
    }
    std::string line;
    while (next_ <= index) {
        // At the end last_ and next_ stay as they are, so the final line can still be asked for.
        if (!lines_.Next(line)) {
            return std::nullopt;
        }
        last_ = std::move(line);
        ++next_;
    }
    return last_;
}

}  // namespace orlimar
