#pragma once
// Splitting a program's text output into lines, for tests that read CSV back.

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

}  // namespace orlimar
