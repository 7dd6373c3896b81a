// The rules the command line and the Python module share: each rule's edges, and the one sentence
// a broken rule is told in, whichever name the front end gives the argument.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runner/argument_rules.h"
#include "tests/support/usage_message.h"

namespace orlimar {
namespace {

// A value below the minimum is told "at least", even where the rule has a maximum too, as for 0
// jobs; a value above the maximum is told the whole range. For the Morris levels, 5 lies in range
// and breaks only the evenness rule, while 1048578 is even and breaks only the range.
TEST(ArgumentRules, WholeNumbersAtTheirEdges) {
    const struct {
        // The rule is held by reference, so each case checks the shared rule object itself and not
        // a copy.
        const WholeRule& rule;
        std::int64_t value;
        std::string message;  // "" for a value the rule takes
    } cases[] = {
        {StepsRule, 0, ""},
        {StepsRule, -1, "x: '-1' must be at least 0"},
        {StepsRule, INT64_MAX, ""},
        {EveryRule, 0, "x: '0' must be at least 1"},
        {ScanTailRule, MaxScanTail, ""},
        {ScanTailRule, MaxScanTail + 1, "x: '10001' is out of range (1 to 10000)"},
        {JobsRule, 1, ""},
        {JobsRule, 1024, ""},
        {JobsRule, 0, "x: '0' must be at least 1"},
        {JobsRule, 1025, "x: '1025' is out of range (1 to 1024)"},
        {ResamplesRule, 1, "x: '1' must be at least 2"},
        {ResamplesRule, 1'000'000, ""},
        {MorrisLevelsRule, 2, ""},
        {MorrisLevelsRule, 1 << 20, ""},
        {MorrisLevelsRule, 5, "x: '5' must be even, so that every step is half the grid"},
        {MorrisLevelsRule, (1 << 20) + 2, "x: '1048578' is out of range (2 to 1048576)"},
    };
    for (const auto& c : cases) {
        // The check takes the text and the number separately, and the message quotes the text as
        // given.
        const std::string shown = std::to_string(c.value);
        SCOPED_TRACE(shown);
        EXPECT_EQ(UsageMessage([&] { CheckArgument("x", shown, c.value, c.rule); }), c.message);
    }
}

// Both ends of the interval are refused: a confidence of 0 or 1 fails just as -0.5 does, while
// 1e-9 is accepted for the refine rule because it is still above 0.
TEST(ArgumentRules, RealsLieStrictlyInside) {
    const struct {
        const OpenIntervalRule& rule;
        double value;
        bool taken;
    } cases[] = {
        {ConfidenceRule, 0.95, true},  {ConfidenceRule, 0.0, false}, {ConfidenceRule, 1.0, false},
        {ConfidenceRule, -0.5, false}, {RefineRule, 1e-9, true},     {RefineRule, 1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string message = UsageMessage([&] { CheckArgument("x", "v", c.value, c.rule); });
        // Only acceptance is compared here, with the message printed if it is wrong; the full
        // sentence is checked once below.
        EXPECT_EQ(message.empty(), c.taken) << message;
    }
    EXPECT_EQ(UsageMessage([] { CheckArgument("conf", "1.5", 1.5, ConfidenceRule); }),
              "conf: '1.5' must lie between 0 and 1 (0.95 for 95% intervals)");
}

// Equal ends are refused like reversed ones. The width is checked apart from the order: -1e308 to
// 0 is 1e308 wide and fits, but -1e308 to 1e308 would be 2e308 wide, beyond the largest double of
// about 1.8e308.
TEST(ArgumentRules, SamplingRangesAreOrderedAndOfFiniteWidth) {
    const struct {
        double low;
        double high;
        std::string message;
    } cases[] = {
        {0.1, 0.5, ""},
        {-1e308, 0.0, ""},
        {0.5, 0.5, "x: 'r' needs A < B in A:B"},
        {0.5, 0.1, "x: 'r' needs A < B in A:B"},
        // Each end a double, the width not: delta would be infinite.
        {-1e308, 1e308, "x: 'r' is wider than a double can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low);
        EXPECT_EQ(UsageMessage([&] {
                      CheckArgument("x", "r", {c.low, c.high}, SamplingRangeRule);
                  }),
                  c.message);
    }
}

// The result is the position in the rule's list, so reordering the choices changes the value
// callers receive: "median" is 1 and "refuse" is 0.
TEST(ArgumentRules, ChoicesGiveTheirIndexAndNameAllTheOthers) {
    EXPECT_EQ(CheckArgument("x", "median", PointReductionRule), 1u);
    EXPECT_EQ(CheckArgument("x", "refuse", FaultedRule), 0u);
    // Matched whole and as typed, not by prefix or case.
    for (const char* text : {"Mean", "me", "mean ", ""}) {
        EXPECT_NE(UsageMessage([&] { CheckArgument("x", text, PointReductionRule); }), "") << text;
    }
    // The argument's name is repeated exactly as passed, which lets an option with dashes and a
    // plain parameter name share one sentence.
    EXPECT_EQ(UsageMessage([] { CheckArgument("--reduce", "mode", PointReductionRule); }),
              "--reduce: 'mode' must be mean or median");
    EXPECT_EQ(UsageMessage([] { CheckArgument("faulted", "keep", FaultedRule); }),
              "faulted: 'keep' must be refuse or drop");
    constexpr std::string_view three[] = {"a", "b", "c"};
    // Commas separate the choices except before the last, which follows "or"; with two choices, as
    // above, there is no comma.
    EXPECT_EQ(ChoicesText(ChoiceRule{three}), "a, b or c");
}

}  // namespace
}  // namespace orlimar
