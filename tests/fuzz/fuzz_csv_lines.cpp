// Fuzzes the CSV reading every file read back goes through: the lines of a text and their cells.
//
// Besides crashes it checks what can be said without a second parser: a line without quotes is
// exactly its cells joined by commas, and line numbers count up by one.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "store/csv_lines.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in{std::string(fuzzing::Text(data, size))};
    orlimar::CsvLineReader reader(in);
    std::string line;
    std::uint64_t expected = 0;
    while (reader.Next(line)) {
        if (reader.Number() != ++expected) {
            std::abort();
        }
        const auto cells = orlimar::CsvCells(line);
        if (cells.empty()) {
            std::abort();
        }
        std::string plain = line;
        if (!plain.empty() && plain.back() == '\r') {
            plain.pop_back();
        }
        if (plain.find('"') == std::string::npos && expected > 1) {
            std::string joined;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                joined += (i == 0 ? "" : ",") + cells[i];
            }
            if (joined != plain) {
                std::abort();
            }
        }
    }
    return 0;
}
