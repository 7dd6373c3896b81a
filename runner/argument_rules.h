#pragma once
// The rules an argument obeys whichever front end reads it: orlimar-sim's options and the Python
// module's arguments are checked against the same rules by the same CheckArgument, so a limit is
// written once and a broken rule is told in one sentence,
//
//     <name>: '<value>' must be at least 1
//
// with the front end's name for the argument ("--jobs", "jobs") and the value as it came in (the
// text typed, or the Python value's str()). A front end first reads its input as the rule's type in
// its own terms -- text as a whole number on the command line ("is not a whole number"), a Python
// object as an int (TypeError for a str) -- and checks the value here. A rule broken throws
// UsageError.
//
// An argument only one front end has may still have its rule here when it is of a kind that has
// one (a real strictly between two bounds, one of a few words), so that the next front end finds
// it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "runner/basins.h"
#include "runner/scan.h"
#include "runner/settings.h"

namespace orlimar {

// A whole number from `min` to `max`, both included; with `evenBecause`, even only, for that
// reason.
struct WholeRule {
    std::int64_t min;
    std::int64_t max;
    std::string_view evenBecause = {};

    // "is out of range (1 to 1024)": also what the command line says of a number too long for 64
    // bits.
    std::string OutOfRange() const;
};

// A real strictly between `low` and `high`; `hint` (a typical value, what it means) follows the
// rule in parentheses.
struct OpenIntervalRule {
    double low;
    double high;
    std::string_view hint;
};

// A range A:B to sample from: A < B, and B - A a finite double.
struct RangeRule {};

// One of a few words; CheckArgument gives the index of the one given.
struct ChoiceRule {
    std::span<const std::string_view> choices;
};

// Steps of a run, and of every run of a sweep or a scan.
inline constexpr WholeRule StepsRule{0, MaxSteps};

// A run's rows every M steps.
inline constexpr WholeRule EveryRule{1, MaxSteps};

// The states a scan keeps of a run that does not settle.
inline constexpr WholeRule ScanTailRule{1, MaxScanTail};

// The steps of a largest Lyapunov exponent, a run's or each of a scan's values: N steps turn the
// tangent vector, N more are averaged.
inline constexpr WholeRule LyapunovStepsRule{1, MaxSteps};

// Worker threads of a sweep, a scan or a check. More than any machine this runs on has cores, and
// few enough that asking for a million by mistake does not start a million threads.
inline constexpr WholeRule JobsRule{1, 1024};

// The rows a verify re-runs, chosen at random.
inline constexpr WholeRule VerifyRowsRule{1, INT64_MAX};

// Bootstrap resamples of an analysis, and the confidence level of its intervals.
inline constexpr std::int64_t DefaultResamples = 100;
inline constexpr WholeRule ResamplesRule{2, 1'000'000};
inline constexpr double DefaultConfidence = 0.95;
inline constexpr OpenIntervalRule ConfidenceRule{0.0, 1.0, "0.95 for 95% intervals"};

// The grid levels of a Morris design, in making it and in analysing its sweep.
inline constexpr int DefaultMorrisLevels = 4;
inline constexpr WholeRule MorrisLevelsRule{2, 1 << 20, "so that every step is half the grid"};

// The range a design varies a parameter over, and an analysis its sweep.
inline constexpr RangeRule SamplingRangeRule{};

// The width, relative to the value, to which a scan's refinement bisects a boundary.
inline constexpr OpenIntervalRule RefineRule{0.0, 1.0, "a width relative to the value"};

// The visible period's tolerance, a share of a state's largest share: at 1 every cycle would be
// a fixed point; the exact period is the `period` column's.
inline constexpr OpenIntervalRule PeriodToleranceRule{0.0, 1.0,
                                                      "a share of the state's largest share"};

// The seeded starts of a census at each grid point.
inline constexpr WholeRule BasinStartsRule{1, static_cast<std::int64_t>(MaxBasinsStarts)};

// How an analysis reduces the rows of one design point (its seeds) to one value.
inline constexpr std::string_view PointReductions[] = {"mean", "median"};
inline constexpr ChoiceRule PointReductionRule{PointReductions};

// What an analysis does with a faulted run: refuse the sweep, or drop the blocks that hold one.
inline constexpr std::string_view FaultedRules[] = {"refuse", "drop"};
inline constexpr ChoiceRule FaultedRule{FaultedRules};

// The Saltelli layout of a design and its analysis: 1 (first-order and total indices) or 2 (the
// second-order ones too).
inline constexpr WholeRule SaltelliOrderRule{1, 2};

// The conditioning intervals PAWN cuts each parameter's values into.
inline constexpr std::int64_t DefaultPawnSlices = 10;
inline constexpr WholeRule PawnSlicesRule{1, 1'000'000};

// The harmonics of an RBD-FAST index.
inline constexpr std::int64_t DefaultRbdHarmonics = 10;
inline constexpr WholeRule RbdHarmonicsRule{1, 1'000'000};

// The bins RSA cuts a continuous value into.
inline constexpr WholeRule RsaBinsRule{1, 1'000'000};

// Each returns the value, or throws UsageError "<name>: '<shown>' <what the rule asks>".
std::int64_t CheckArgument(std::string_view name, std::string_view shown, std::int64_t value,
                           const WholeRule& rule);
std::int64_t CheckArgument(std::string_view name, const GivenWhole& given, const WholeRule& rule);
double CheckArgument(std::string_view name, std::string_view shown, double value,
                     const OpenIntervalRule& rule);
std::pair<double, double> CheckArgument(std::string_view name, std::string_view shown,
                                        std::pair<double, double> range, const RangeRule& rule);
// The index of `text` among the rule's choices.
std::size_t CheckArgument(std::string_view name, std::string_view text, const ChoiceRule& rule);

// A scan follows one parameter: throws UsageError "<first> and <second>: a scan follows one
// parameter; give the others single values" for the second one given several values.
[[noreturn]] void RefuseSecondScanned(std::string_view first, std::string_view second);

// "mean or median", "sobol, morris or pawn".
std::string ChoicesText(const ChoiceRule& rule);

}  // namespace orlimar
