// Numbers as the program writes them into files.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "model/number_text.h"

namespace orlimar {
namespace {

// Real numbers are checked twice, for their exact text and for parsing back to the same double,
// and then rows are built field by field. ShortestRoundTrip returns its text, while the Append
// functions extend a string the caller owns.
TEST(NumberText, RealsReadBackBitForBitInTheShortestForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{0.1, "0.1"},
                          {1.0 / 3.0, "0.3333333333333333"},
                          {1e-300, "1e-300"},
                          {5e-324, "5e-324"},  // the smallest subnormal
                          {123456789.125, "123456789.125"},
                          {-0.0, "-0"},
                          {2.0, "2"},
                          {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                          {-std::numeric_limits<double>::infinity(), "-inf"}};
    for (const Case& c : cases) {
        const std::string text = ShortestRoundTrip(c.value);
        EXPECT_EQ(text, c.text);
        std::string row;
        AppendReal(row, c.value);
        EXPECT_EQ(row, text);
        double back = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        // Bits are compared because -0.0 equals 0.0 as a value, so a lost sign would pass
        // unnoticed.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(c.value))
            << text;
    }
}

TEST(NumberText, RowsAreCommaSeparatedWithoutALeadingComma) {
    std::string row;
    // The row starts empty, so this first field gets no comma; the next two each put one before
    // their text.
    AppendInteger(row, -2147483648LL);
    AppendText(row, "ok");
    AppendReal(row, 0.5);
    EXPECT_EQ(row, "-2147483648,ok,0.5");
}

}  // namespace
}  // namespace orlimar
