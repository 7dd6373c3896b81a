// The one CSV reader: quoting as spreadsheets write it, line ends and byte order marks.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "store/csv_lines.h"

namespace orlimar {
namespace {

TEST(CsvLines, CellsAsSpreadsheetsQuoteThem) {
    const struct {
        std::string line;
        std::vector<std::string> cells;
    } cases[] = {
        {"", {""}},
        {"k1,k2,,", {"k1", "k2", "", ""}},
        {"\"k1\",alpha\r", {"k1", "alpha"}},
        {"\"a,b\",\"say \"\"hi\"\"\",c", {"a,b", "say \"hi\"", "c"}},
        {"\"open,quote", {"open,quote"}},  // an unclosed quote runs to the end of the line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvCells(c.line), c.cells) << c.line;
    }
}

TEST(CsvLines, LineEndsAndByteOrderMarkAreNotPartOfTheText) {
    std::istringstream text(
        "\xEF\xBB\xBFk1,alpha\r\n0.1,0.2\n\xEF\xBB\xBF"
        "0.3,0.4\r\n");
    CsvLineReader lines(text);
    std::vector<std::string> seen;
    std::string line;
    while (lines.Next(line)) {
        seen.push_back(std::to_string(lines.Number()) + ":" + line);
    }
    // Only the first line's mark is a byte order mark; a later one is data.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:k1,alpha", "2:0.1,0.2",
                                              "3:\xEF\xBB\xBF"
                                              "0.3,0.4"}));
    EXPECT_FALSE(lines.Failed());
}

}  // namespace
}  // namespace orlimar
