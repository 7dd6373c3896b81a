// The checked arithmetic behind every stored value of the model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "model/fp_fault.h"

namespace orlimar {
namespace {

// The fault a call raises, if any.
std::optional<FpFaultKind> FaultOf(const std::function<void()>& call) {
    // Only a FloatingPointFault becomes a value here. An exception of another type leaves the
    // helper and fails the test, and a call that returns normally gives nullopt, so "no fault" can
    // be compared like a kind.
    try {
        call();
    } catch (const FloatingPointFault& fault) {
        return fault.Kind();
    }
    return std::nullopt;
}

// EXPECT_STREQ compares the characters, where EXPECT_EQ on two C strings would compare their
// addresses.
TEST(FloatingPointFault, CarriesThePlatformMessages) {
    EXPECT_STREQ(FloatingPointFault(FpFaultKind::DivisionByZero).what(),
                 "Gleitkommadivision durch Null");
    EXPECT_STREQ(FloatingPointFault(FpFaultKind::InvalidOperation).what(),
                 "Ungültige Gleitkommaoperation");
    EXPECT_STREQ(FloatingPointFault(FpFaultKind::Overflow).what(), "Gleitkommaüberlauf");
}

// Messages and legends give the German with its English; other statuses pass unchanged.
TEST(FloatingPointFault, MessagesAreGlossedInEnglishForReaders) {
    const std::pair<std::string, std::string> cases[] = {
        {"Gleitkommadivision durch Null",
         "Gleitkommadivision durch Null (floating-point division by zero)"},
        {"Ungültige Gleitkommaoperation",
         "Ungültige Gleitkommaoperation (invalid floating-point operation)"},
        {"Gleitkommaüberlauf", "Gleitkommaüberlauf (floating-point overflow)"},
        {"not settled", "not settled"},
        {"Gleitkommaüberlauf (floating-point overflow)",
         "Gleitkommaüberlauf (floating-point overflow)"},
        {"", ""},
    };
    // The last overflow row already contains the German text with its gloss and must come back as
    // it is, so glossing a message twice adds nothing.
    for (const auto& [message, glossed] : cases) {
        EXPECT_EQ(GlossedFault(message), glossed);
    }
}

TEST(CheckedArithmetic, RoundsToNearestWithTiesToEven) {
    struct Case {
        double in;
        std::int64_t out;
    };
    // Halves go to the even neighbour: 1.5 and 2.5 both give 2, and 382.5 gives 382. The double
    // just below 0.5 must give 0; adding 0.5 and truncating would give 1, because that sum itself
    // rounds up. The last two rows are the ends of the accepted range: -2^63 exactly, and 2^63 -
    // 1024, the largest double below 2^63.
    const Case cases[] = {{0.5, 0},
                          {1.5, 2},
                          {2.5, 2},
                          {-0.5, 0},
                          {-1.5, -2},
                          {382.5, 382},
                          {2555.1, 2555},
                          {-2.5, -2},
                          {0.49999999999999994, 0},
                          {-9223372036854775808.0, INT64_MIN},
                          {9223372036854774784.0, 9223372036854774784}};
    for (const Case& c : cases) {
        EXPECT_EQ(fp::Round(c.in), c.out) << c.in;
    }
}

TEST(CheckedArithmetic, FaultsWhereATrappingUnitWould) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string what;
        std::function<void()> call;
        std::optional<FpFaultKind> fault;
    };
    // A zero divisor faults by its numerator: 255 / 0 is a division by zero, 0 / 0 an invalid
    // operation. 255 / 4.9e-324 is infinite in a double, yet Divide lets it pass; Stored is what
    // reports an infinity, as Overflow, and it gives a NaN the same kind. Underflow and subnormal
    // values raise nothing.
    const Case cases[] = {
        {"round 2^63", [] { fp::Round(9223372036854775808.0); }, FpFaultKind::InvalidOperation},
        {"round -inf", [&] { fp::Round(-inf); }, FpFaultKind::InvalidOperation},
        {"round NaN", [&] { fp::Round(nan); }, FpFaultKind::InvalidOperation},
        {"255 / 0", [] { fp::Divide(255.0, 0.0); }, FpFaultKind::DivisionByZero},
        {"0 / 0", [] { fp::Divide(0.0, 0.0); }, FpFaultKind::InvalidOperation},
        {"255 / tiny is not yet a fault", [] { fp::Divide(255.0, 4.9e-324); }, std::nullopt},
        {"log10 0", [] { fp::Log10(0.0); }, FpFaultKind::DivisionByZero},
        {"log10 -0", [] { fp::Log10(-0.0); }, FpFaultKind::DivisionByZero},
        {"log10 negative", [] { fp::Log10(-1e-300); }, FpFaultKind::InvalidOperation},
        {"log10 subnormal", [] { fp::Log10(4.9e-324); }, std::nullopt},
        {"exp overflow", [] { fp::Exp(710.0); }, FpFaultKind::Overflow},
        {"exp underflow is silent", [] { fp::Exp(-1000.0); }, std::nullopt},
        {"stored infinity", [&] { fp::Stored(inf); }, FpFaultKind::Overflow},
        {"stored NaN", [&] { fp::Stored(nan); }, FpFaultKind::Overflow},
        {"stored subnormal", [] { fp::Stored(5e-324); }, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FaultOf(c.call), c.fault) << c.what;
    }
}

// The value is taken modulo 2^32 and read as signed: 2^32 + 5 leaves 5, 2^31 sets just the sign
// bit and becomes INT32_MIN, and INT64_MIN has 32 zero low bits.
TEST(CheckedArithmetic, StoringInto32BitsKeepsTheLowBits) {
    EXPECT_EQ(fp::LowBits32(4294967296LL + 5), 5);
    EXPECT_EQ(fp::LowBits32(2147483648LL), INT32_MIN);
    EXPECT_EQ(fp::LowBits32(-1), -1);
    EXPECT_EQ(fp::LowBits32(INT64_MIN), 0);
}

}  // namespace
}  // namespace orlimar
