#pragma once
// Splitting a program's text output into lines and a CSV line into its cells (no quoting: the
// program's CSV has none), for tests that read CSV back.

#include <sstream>
#include <string>
#include <vector>

namespace orlimar {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells(1);
    for (const char c : line) {
        if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

}  // namespace orlimar
