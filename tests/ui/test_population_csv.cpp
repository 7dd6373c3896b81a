// The plotted curves as CSV text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ui/population_csv.h"

namespace orlimar {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(PopulationCsv, HeaderThenOneRowPerCurveInShortestForm) {
    PopulationCurve first;
    first.Step = 1;
    first.Populations.fill(1.0 / 24.0);
    PopulationCurve second;
    second.Step = -2147483647 - 1;  // a wrapped step count stays as it is
    second.Populations.fill(0.0);
    second.Populations[23] = 0.1;

    const std::vector<std::string> lines = Lines(PopulationCsv({first, second}));
    ASSERT_EQ(lines.size(), 3U);
    // The columns of orlimar-sim's run output, so that one script reads either file.
    EXPECT_EQ(lines[0].substr(0, 16), "step,p0,p1,p2,p3");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), ",p23");
    std::string expected = "1";
    for (int i = 0; i < 24; ++i) {
        expected += ",0.041666666666666664";
    }
    EXPECT_EQ(lines[1], expected);
    std::string wrapped = "-2147483648";
    for (int i = 0; i < 23; ++i) {
        wrapped += ",0";
    }
    EXPECT_EQ(lines[2], wrapped + ",0.1");
}

TEST(PopulationCsv, NoCurvesIsJustTheHeader) {
    EXPECT_EQ(Lines(PopulationCsv({})).size(), 1U);
}

}  // namespace
}  // namespace orlimar
