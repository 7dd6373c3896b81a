// The one CSV reader: quoting as spreadsheets write it, line ends and byte order marks.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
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

// A file's lines are read once, front to back: the last one may be asked for again (verify asks
// for a mismatched row's line after reading it), an earlier one is a fault of the caller.
TEST(CsvLines, AFileLineMayBeAskedForAgainButNotOneBefore) {
    const std::string path =
        ::testing::TempDir() + "csv-lines-" + std::to_string(::getpid()) + ".csv";
    {
        std::ofstream out(path);
        out << "k1,alpha\n0.1,0.2\n0.3,0.4\n";
    }
    CsvFileLines lines(path);
    EXPECT_EQ(lines.Line(1), "0.1,0.2");
    EXPECT_EQ(lines.Line(1), "0.1,0.2");
    EXPECT_EQ(lines.Line(2), "0.3,0.4");
    EXPECT_EQ(lines.Line(7), std::nullopt);
    EXPECT_EQ(lines.Line(2), "0.3,0.4");  // reading past the end keeps the last line
    EXPECT_THROW(lines.Line(0), std::logic_error);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace orlimar
