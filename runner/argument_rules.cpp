/*
 * Checks a value already read into its type against a rule, and returns it unchanged or reports
 * the first rule it breaks. Whole numbers may arrive with a flag saying whether they fitted into
 * 64 bits; those that did go on to the plain check.
 */
#include "runner/argument_rules.h"

#include <cmath>
#include <limits>

#include "model/number_text.h"
#include "store/input_text.h"

namespace orlimar {

std::string WholeRule::OutOfRange() const {
    return "is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
}

std::int64_t CheckArgument(std::string_view name, std::string_view shown, std::int64_t value,
                           const WholeRule& rule) {
    if (value < rule.min) {
        Fail(name, shown, "must be at least " + std::to_string(rule.min));
    }
    if (value > rule.max) {
        Fail(name, shown, rule.OutOfRange());
    }
    // Comparing with 0 rather than 1 also catches negative odd numbers, whose remainder is -1.
    if (!rule.evenBecause.empty() && value % 2 != 0) {
        Fail(name, shown, "must be even, " + std::string(rule.evenBecause));
    }
    return value;
}

std::int64_t CheckArgument(std::string_view name, const GivenWhole& given, const WholeRule& rule) {
    // Only the sign of a value that did not fit is used: a negative one lies below any minimum
    // above the 64-bit limit, so the message can name that minimum.
    if (!given.fits) {
        Fail(name, given.shown,
             given.value < 0 && rule.min > std::numeric_limits<std::int64_t>::min()
                 ? "must be at least " + std::to_string(rule.min)
                 : rule.OutOfRange());
    }
    return CheckArgument(name, given.shown, given.value, rule);
}

double CheckArgument(std::string_view name, std::string_view shown, double value,
                     const OpenIntervalRule& rule) {
    // Written as a negation so that NaN, which fails both comparisons, is refused.
    if (!(value > rule.low && value < rule.high)) {
        Fail(name, shown,
             "must lie between " + ShortestRoundTrip(rule.low) + " and " +
                 ShortestRoundTrip(rule.high) + " (" + std::string(rule.hint) + ")");
    }
    return value;
}

std::pair<double, double> CheckArgument(std::string_view name, std::string_view shown,
                                        std::pair<double, double> range, const RangeRule&) {
    if (!(range.first < range.second)) {
        Fail(name, shown, "needs A < B in A:B");
    }
    // Both ends can be finite and the width not: -1e308 to 1e308 overflows to infinity.
    if (!std::isfinite(range.second - range.first)) {
        Fail(name, shown, "is wider than a double can hold");
    }
    return range;
}

std::size_t CheckArgument(std::string_view name, std::string_view text, const ChoiceRule& rule) {
    for (std::size_t i = 0; i < rule.choices.size(); ++i) {
        if (text == rule.choices[i]) {
            return i;
        }
    }
    Fail(name, text, "must be " + ChoicesText(rule));
}

void RefuseSecondScanned(std::string_view first, std::string_view second) {
    throw UsageError(std::string(first) + " and " + std::string(second) +
                     ": a scan follows one parameter; give the others single values");
}

std::string ChoicesText(const ChoiceRule& rule) {
    std::string text;
    for (std::size_t i = 0; i < rule.choices.size(); ++i) {
        // Of three choices, the second is preceded by a comma and the third by "or".
        text += i == 0 ? "" : i + 1 == rule.choices.size() ? " or " : ", ";
        text += rule.choices[i];
    }
    return text;
}

}  // namespace orlimar
