/*
 * Parses the texts typed for options into whole numbers, reals, grids, ranges, seeds and shards,
 * and reports bad text through Fail together with the option's name. The code after a Fail relies
 * on it not returning, for instance when it indexes the parts of a split text. Whole numbers pass
 * through ParseWhole, which first rewrites an exponent as plain digits; the result is then held
 * against the caller's rule. Stepped grids are computed in binary and snapped back to the decimals
 * the user typed.
 */
#include "cli/cli_grammar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "runner/workers.h"

namespace orlimar::cli {

namespace {

// True for an empty text as well, so callers that need at least one digit test for that
// themselves.
bool IsDigits(std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits of a whole number written with an exponent ("1e6", "2.5e3", "-4E+2"), without it
// ("1000000", "2500", "-400"); nullopt for text that is no such number. One that is not whole
// ("1.5e0") is refused. The digits are moved as text, so that every whole number is exact however
// many digits it has; beyond 64 bits it is only long.
std::optional<std::string> WithoutExponent(std::string_view option, std::string_view text) {
    std::string_view rest = WithoutPlus(text);
    std::string sign;
    if (rest.starts_with('-')) {
        sign = "-";
        rest.remove_prefix(1);
    }
    // Without an exponent the text is left to ParseWhole, where 1.5 is refused because from_chars
    // stops at the point.
    const std::size_t e = rest.find_first_of("eE");
    if (e == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view mantissa = rest.substr(0, e);
    std::string_view exponentText = rest.substr(e + 1);
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    const bool negativeExponent = exponentText.starts_with('-');
    if (negativeExponent || exponentText.starts_with('+')) {
        exponentText.remove_prefix(1);
    }
    // One side of the point may be empty, as in .5e1 or 5.e1, but not both.
    if (whole.size() + fraction.size() == 0 || exponentText.empty() || !IsDigits(whole) ||
        !IsDigits(fraction) || !IsDigits(exponentText)) {
        return std::nullopt;
    }
    // Far beyond 64 bits either way: a longer exponent changes nothing but the time taken.
    constexpr long long kFar = 100;
    long long exponent = 0;
    for (const char c : exponentText) {
        // Capping at each digit keeps the sum from overflowing however long the exponent is: 1e999
        // goes 9, 99, 100.
        exponent = std::min(exponent * 10 + (c - '0'), kFar);
    }
    std::string digits = std::string(whole) + std::string(fraction);
    // Counts how many digits stand before the point once it has moved. For 2.5e3 the digits are 25
    // and places is 1 + 3 = 4; for 100e-2 they are 100 and places is 3 - 2 = 1.
    const long long places = static_cast<long long>(whole.size()) +
                             (negativeExponent ? -exponent : exponent);  // digits before the point
    const auto ends = static_cast<std::size_t>(std::clamp<long long>(places, 0, digits.size()));
    // Digits behind the moved point may only be zeros. 100e-2 leaves 00 there and passes as 1;
    // 1.5e0 leaves 5 and is refused.
    if (digits.find_first_not_of('0', ends) != std::string::npos) {
        Fail(option, text, "is not a whole number (it has a fractional part)");
    }
    digits.resize(ends);
    // Zero is returned early, without its sign and without padding, so -0e5 becomes 0.
    if (digits.find_first_not_of('0') == std::string::npos) {
        return "0";
    }
    // Pads when the point lies beyond the digits: 2.5e3 has places 4 and ends 2, so two zeros turn
    // 25 into 2500.
    digits.append(static_cast<std::size_t>(std::max(0LL, places - static_cast<long long>(ends))),
                  '0');
    return sign + digits;
}

}  // namespace

// A number too large for 64 bits is not an error at this stage. It comes back as the nearest
// limit, marked false and with the typed text, and the caller's rule decides; 1e30 gives the
// maximum.
GivenWhole ParseWhole(std::string_view option, std::string_view text) {
    const std::optional<std::string> plain = WithoutExponent(option, text);
    // May point into plain, which therefore has to live as long as digits is used. from_chars
    // takes a minus but no plus, hence WithoutPlus.
    const std::string_view digits = plain ? std::string_view(*plain) : WithoutPlus(text);
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // On overflow from_chars still moves ptr past all the digits, so ptr == end tells a number
    // that is merely too long from one followed by other characters. This test must precede the
    // general one, which would refuse both.
    if (ec == std::errc::result_out_of_range && ptr == end) {
        const bool negative = digits.starts_with('-');
        return {negative ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max(),
                std::string(text), false};
    }
    if (ec != std::errc() || ptr != end || digits.empty()) {
        Fail(option, text, "is not a whole number");
    }
    return {value, std::string(text), true};
}

std::int64_t ParseInteger(std::string_view option, std::string_view text, const WholeRule& rule) {
    return CheckArgument(option, ParseWhole(option, text), rule);
}

std::int64_t ParseInteger(std::string_view option, std::string_view text, std::int64_t min,
                          std::int64_t max) {
    return ParseInteger(option, text, WholeRule{min, max});
}

// Only text that has passed JobsRule reaches the cast to unsigned; an empty text, meaning the
// option was not given, skips the rule.
unsigned ParseJobs(std::string_view option, std::string_view text) {
    return text.empty() ? DefaultJobs()
                        : static_cast<unsigned>(ParseInteger(option, text, JobsRule));
}

double ParseReal(std::string_view option, std::string_view text, const OpenIntervalRule& rule) {
    // The inner call is the two-argument overload, which only converts; the rule is applied to its
    // result.
    return CheckArgument(option, text, ParseReal(option, text), rule);
}

std::uint64_t ParseSeed(std::string_view option, std::string_view text) {
    return ParseUnsigned(option, text);
}

namespace {

// How many decimal places a number as typed has: "0.05" 2, "1e-3" 3, "2.5e1" 0.
int DecimalPlaces(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t point = mantissa.find('.');
    // Digits after the point, to be corrected by the exponent: 2.5e1 has 1 - 1 = 0 places, 1e-3
    // has 0 + 3 = 3, and 1e3 would have -3, which the clamp raises to 0.
    long long places =
        point == std::string_view::npos ? 0 : static_cast<long long>(mantissa.size() - point - 1);
    if (e != std::string_view::npos) {
        long long exponent = 0;
        std::string_view digits = number.substr(e + 1);
        const bool negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        for (const char c : digits) {
            exponent = std::min(exponent * 10 + (c - '0'), 100'000LL);
        }
        places -= negative ? -exponent : exponent;
    }
    return static_cast<int>(std::clamp(places, 0LL, 400LL));
}

// The double nearest to value written with `places` decimals: START + i * STEP carries the
// rounding of binary fractions (0.30000000000000004); the user meant the decimal (0.3).
double RoundToDecimals(double value, int places) {
    // Large values with many places do not fit: 1e300 with 400 places needs 702 characters.
    // to_chars then reports an error and the value is returned as it came.
    char buffer[512];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    double snapped = value;
    if (written.ec == std::errc()) {
        std::from_chars(buffer, written.ptr, snapped);
    }
    return snapped;
}

}  // namespace

// Accepts a list (0.1,0.2) or a stepped range (0:1:0.25), told apart by a colon. A list keeps its
// values in the order typed; a stepped range is returned strictly increasing.
std::vector<double> ParseGrid(std::string_view option, std::string_view text) {
    if (text.find(':') == std::string_view::npos) {
        std::vector<double> values;
        for (const std::string_view part : Split(text, ',')) {
            values.push_back(ParseReal(option, part));
            // Tested inside the loop so that an overlong list stops at the first value too many.
            if (values.size() > MaxAxisValues) {
                Fail(option, text, "has more than " + std::to_string(MaxAxisValues) + " values");
            }
        }
        return values;
    }
    const auto parts = Split(text, ':');
    if (parts.size() != 3) {
        Fail(option, text, "is not START:STOP:STEP");
    }
    const double start = ParseReal(option, parts[0]);
    const double stop = ParseReal(option, parts[1]);
    const double step = ParseReal(option, parts[2]);
    // Written as a negation so that NaN is refused too.
    if (!(step > 0.0)) {
        Fail(option, text, "needs a STEP > 0");
    }
    if (start > stop) {
        Fail(option, text, "needs START <= STOP");
    }
    // The tolerance covers the rounding of (STOP - START) / STEP, whose relative error is a few
    // units in the last place; it is far below any step a user types.
    constexpr double kSlack = 1e-9;
    const double intervals = (stop - start) / step;
    // Has to come before the cast to size_t, which is undefined for a double out of range. A tiny
    // STEP can make intervals infinite, and the negated comparison refuses that and NaN.
    if (!(intervals + 1.0 <= static_cast<double>(MaxAxisValues))) {
        Fail(option, text, "has more than " + std::to_string(MaxAxisValues) + " values");
    }
    // For 0:0.3:0.1 the division gives 2.9999999999999996, and a bare floor would lose the last
    // point. With the slack last is 3, giving 0, 0.1, 0.2 and 0.3.
    const auto last = static_cast<std::size_t>(std::floor(intervals + kSlack));
    std::vector<double> values;
    values.reserve(last + 1);
    // The decimals of STOP do not count, since no other value is derived from it.
    const int places = std::max(DecimalPlaces(parts[0]), DecimalPlaces(parts[2]));
    for (std::size_t i = 0; i <= last; ++i) {
        // Each value is computed from START instead of from its predecessor, so rounding errors do
        // not pile up along the axis.
        values.push_back(RoundToDecimals(start + static_cast<double>(i) * step, places));
    }
    // Only a grid that lands on STOP gets it exactly. 0:1:0.3 ends at 0.9 and does not include 1.
    if (std::fabs(values.back() - stop) <= kSlack * step) {
        values.back() = stop;
    }
    // Near 1e16 neighbouring doubles are 2 apart: a finer step would repeat values.
    if (std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) != values.end()) {
        Fail(option, text, "has a STEP below the resolution of its values");
    }
    return values;
}

std::pair<double, double> ParseRange(std::string_view option, std::string_view text) {
    const auto parts = Split(text, ':');
    if (parts.size() != 2) {
        Fail(option, text, "is not a range A:B");
    }
    // Only the form is checked here; which pairs are acceptable is left to SamplingRangeRule.
    return CheckArgument(option, text, {ParseReal(option, parts[0]), ParseReal(option, parts[1])},
                         SamplingRangeRule);
}

// A single seed is a range of one: 7 gives first and last both 7.
SeedRange ParseSeedRange(std::string_view option, std::string_view text) {
    const auto dots = text.find("..");
    if (dots == std::string_view::npos) {
        // "1-20" and "1:20" are ranges in other tools' notation: say which one is meant here.
        const auto separator = text.find_first_of("-:", 1);
        // The search started at the second character, so a leading minus is not taken for a
        // separator. 1-20 is answered with a hint at 1..20, while -5 goes on to ParseUnsigned.
        if (separator != std::string_view::npos) {
            const std::string_view first = text.substr(0, separator);
            const std::string_view last = text.substr(separator + 1);
            if (!first.empty() && IsDigits(first) && !last.empty() && IsDigits(last)) {
                Fail(option, text,
                     "is not a seed or a range A..B; did you mean " + std::string(first) + ".." +
                         std::string(last) + "?");
            }
        }
        const std::uint64_t seed = ParseUnsigned(option, text);
        return {seed, seed};
    }
    SeedRange range{ParseUnsigned(option, text.substr(0, dots)),
                    ParseUnsigned(option, text.substr(dots + 2))};
    if (range.first > range.last) {
        Fail(option, text, "needs A <= B in A..B");
    }
    return range;
}

// Blocks are numbered from 1, so 2/4 gives index 2 and count 4.
Shard ParseShard(std::string_view option, std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        Fail(option, text, "is not K/N");
    }
    const Shard shard{ParseUnsigned(option, text.substr(0, slash)),
                      ParseUnsigned(option, text.substr(slash + 1))};
    // Also refuses N = 0, since no index of at least 1 can be within it.
    if (shard.index < 1 || shard.index > shard.count) {
        Fail(option, text, "needs 1 <= K <= N in K/N");
    }
    return shard;
}

}  // namespace orlimar::cli
