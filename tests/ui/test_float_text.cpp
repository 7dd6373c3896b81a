// The parameter fields' number conversion and the number texts the window shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/fp_fault.h"
#include "model/ring_model.h"
#include "ui/float_text.h"

namespace orlimar {
namespace {

// The separator is one code point, not one char: U+066B takes two bytes in the UTF-8 text it is
// looked for in.
struct Accepted {
    const char* text;
    char32_t separator;
    double value;
};

class AcceptedText : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedText, ConvertsToTheNearestDouble) {
    const Accepted& c = GetParam();
    const double value = ParseFloatText(c.text, c.separator);
    EXPECT_EQ(value, c.value) << c.text;
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is what tells "-," and "-1E-400"
    // from "," and "1E-400".
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
}

// A lone separator counts as zero, and spaces around the number are dropped. Leading zeros in an
// exponent must not count towards its size: 1E000...03 is 1000. 9007199254740993 is 2^53 + 1,
// halfway between two doubles, and the tie goes to the even one, ...992.
INSTANTIATE_TEST_SUITE_P(
    Grammar, AcceptedText,
    ::testing::Values(Accepted{"0,2", U',', 0.2}, Accepted{"0.2", U'.', 0.2},
                      Accepted{"  1,5  ", U',', 1.5}, Accepted{"+3", U',', 3.0},
                      Accepted{"-2,5", U',', -2.5}, Accepted{"007", U',', 7.0},
                      Accepted{",", U',', 0.0}, Accepted{"-,", U',', -0.0},
                      Accepted{".", U'.', 0.0}, Accepted{"1,", U',', 1.0},
                      Accepted{",5", U',', 0.5}, Accepted{"1E3", U',', 1000.0},
                      Accepted{"1e-3", U',', 0.001}, Accepted{"2,5E+2", U',', 250.0},
                      Accepted{" -1,25e1 ", U',', -12.5}, Accepted{",E5", U',', 0.0},
                      Accepted{"1E0000000000000000000000003", U',', 1000.0},
                      // correctly rounded, also where a naive digit loop is off by one unit
                      Accepted{"0,30000000000000004", U',', 0.30000000000000004},
                      Accepted{"9007199254740993", U',', 9007199254740992.0},
                      Accepted{"1,7976931348623157E308", U',', 1.7976931348623157e308},
                      Accepted{"4,9406564584124654E-324", U',', 4.9406564584124654e-324},
                      // too small for a double: underflow passes silently
                      Accepted{"1E-400", U',', 0.0}, Accepted{"-1E-400", U',', -0.0},
                      Accepted{"1E-99999999999999999999", U',', 0.0},
                      // a separator of more than one byte in UTF-8 (Arabic decimal separator)
                      Accepted{"1\u066B5", U'\u066B', 1.5}));

struct Rejected {
    const char* text;
    char32_t separator;
};

class RejectedText : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedText, IsAConversionErrorNamingTheText) {
    const Rejected& c = GetParam();
    try {
        ParseFloatText(c.text, c.separator);
        // FAIL leaves the test body at once; an exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "accepted: '" << c.text << "'";
    } catch (const FloatConversionError& error) {
        // The message carries no full stop; the window's reports show the same sentence with one,
        // as ErrorBoxText adds it.
        EXPECT_EQ(std::string(error.what()),
                  std::string("'") + c.text + "' ist kein gültiger Gleitkommawert");
    }
}

// Spaces at the ends are trimmed but a tab is not, and a digit must be ASCII: U+0661 is the Arabic
// digit one. U+066B is encoded as D9 AB, so matching the separator by its first byte would wrongly
// accept "1\xD9".
INSTANTIATE_TEST_SUITE_P(
    Grammar, RejectedText,
    ::testing::Values(Rejected{"", U','}, Rejected{"   ", U','}, Rejected{"abc", U','},
                      // the other separator, and thousands separators
                      Rejected{"0.2", U','}, Rejected{"0,2", U'.'}, Rejected{"1.000,5", U','},
                      Rejected{"1 000", U','}, Rejected{"1,000,5", U','},
                      // no digit and no separator, or an incomplete exponent
                      Rejected{"+", U','}, Rejected{"-", U','}, Rejected{"E5", U','},
                      Rejected{"1E", U','}, Rejected{"1E+", U','}, Rejected{"1E5,5", U','},
                      // what other parsers take
                      Rejected{"--1", U','}, Rejected{"+-1", U','}, Rejected{"0x10", U','},
                      Rejected{"inf", U','}, Rejected{"nan", U','}, Rejected{"1\t", U','},
                      Rejected{"1f", U','}, Rejected{"\u0661", U','},
                      // the first byte of a multi-byte separator alone
                      Rejected{"1\xD9", U'\u066B'}));

// Overflow is a fault of its own kind, not a conversion error, while underflow gives zero. 1,8E308
// lies just above the largest double, about 1.7977E308; the last text has an exponent that fits no
// 64-bit integer and must still end as an overflow.
TEST(FloatText, ValuesBeyondTheRangeOfADoubleOverflow) {
    for (const char* text : {"1E400", "-1E400", "1,8E308", "99999E99999999999999999"}) {
        try {
            ParseFloatText(text, U',');
            // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no overflow for " << text;
        } catch (const FloatingPointFault& fault) {
            EXPECT_EQ(fault.Kind(), FpFaultKind::Overflow) << text;
            EXPECT_STREQ(fault.what(), "Gleitkommaüberlauf");
        }
    }
}

// Fifteen is the number of significant digits, and trailing zeros go: 2.0 gives "2", not
// "2,00000000000000".
TEST(FloatText, GeneralFormatUsesTheSeparatorAndFifteenDigits) {
    const double distance = RingModel::NeighbourDistance();
    EXPECT_EQ(FormatGeneral(distance, 15, U','), "0,261052384439294");
    EXPECT_EQ(FormatGeneral(distance, 15, U'.'), "0.261052384439294");
    EXPECT_EQ(FormatGeneral(2.0, 15, U','), "2");
    EXPECT_EQ(FormatGeneral(0.05, 15, U'\u066B'), "0\u066B05");
}

// The window fills its fields with such texts and parses them again at start-up, so a separator
// that did not survive the round trip would make it open with an error report.
TEST(FloatText, DesignTextsReadBackUnderTheirOwnSeparator) {
    for (char32_t separator : {U',', U'.', U'\u066B'}) {
        EXPECT_EQ(ParseFloatText(WithDecimalSeparator("0.05", separator), separator), 0.05);
    }
}

}  // namespace
}  // namespace orlimar
