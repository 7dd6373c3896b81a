#include "cli_grammar.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

namespace orlimar::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point; 0 when
// it is not one (a stray byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeUtf8(std::string_view text, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1FU, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0FU, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07U, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0U) != 0x80U) {
            return 0;
        }
        code = code << 6 | (next & 0x3FU);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < min || code > 0x10FFFF || surrogate ? 0 : length;
}

// Characters that would break the line, hide, or reorder what follows them on a terminal.
bool IsUnprintable(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029 ||
           code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

void AppendEscaped(std::string& shown, std::string_view bytes) {
    for (const char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
        shown += escaped;
    }
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, code);
        if (length == 0) {
            AppendEscaped(shown, text.substr(0, 1));
            text.remove_prefix(1);
            continue;
        }
        if (IsUnprintable(code)) {
            AppendEscaped(shown, text.substr(0, length));
        } else {
            shown += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return shown;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::string Quoted(std::string_view text) {
    constexpr std::size_t kMaxShown = 80;
    std::string shown = OneLine(text.substr(0, kMaxShown));
    if (text.size() > kMaxShown) {
        shown += "...";
    }
    return "'" + shown + "'";
}

namespace {

[[noreturn]] void Fail(std::string_view option, std::string_view text, std::string_view what) {
    std::string message(option);
    message += ": ";
    message += Quoted(text);
    message += " ";
    message += what;
    throw UsageError(message);
}

// from_chars does not take a leading '+', strtod does; accept it once.
std::string_view WithoutPlus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    return text;
}

std::uint64_t ParseUnsigned(std::string_view option, std::string_view text) {
    const std::string_view digits = WithoutPlus(text);
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec == std::errc::result_out_of_range) {
        Fail(option, text, "is out of range (0 to 18446744073709551615)");
    }
    if (ec != std::errc() || ptr != end || digits.empty()) {
        Fail(option, text, "is not a whole number >= 0");
    }
    return value;
}

}  // namespace

double ParseReal(std::string_view option, std::string_view text) {
    const std::string_view number = WithoutPlus(text);
    double value = 0.0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        Fail(option, text, "is out of the range of a double");
    }
    if (ec != std::errc() || ptr != end || number.empty()) {
        Fail(option, text, "is not a number");
    }
    if (!std::isfinite(value)) {
        Fail(option, text, "is not a finite number");
    }
    return value;
}

std::int64_t ParseInteger(std::string_view option, std::string_view text, std::int64_t min,
                          std::int64_t max) {
    const std::string_view digits = WithoutPlus(text);
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    std::string range = "is out of range (";
    range.append(std::to_string(min)).append(" to ").append(std::to_string(max)).append(")");
    if (ec == std::errc::result_out_of_range) {
        Fail(option, text, range);
    }
    if (ec != std::errc() || ptr != end || digits.empty()) {
        Fail(option, text, "is not a whole number");
    }
    if (value < min) {
        Fail(option, text, "must be at least " + std::to_string(min));
    }
    if (value > max) {
        Fail(option, text, range);
    }
    return value;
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

std::vector<double> ParseGrid(std::string_view option, std::string_view text) {
    if (text.find(':') == std::string_view::npos) {
        std::vector<double> values;
        for (const std::string_view part : Split(text, ',')) {
            values.push_back(ParseReal(option, part));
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
    if (!(intervals + 1.0 <= static_cast<double>(MaxAxisValues))) {
        Fail(option, text, "has more than " + std::to_string(MaxAxisValues) + " values");
    }
    const auto last = static_cast<std::size_t>(std::floor(intervals + kSlack));
    std::vector<double> values;
    values.reserve(last + 1);
    const int places = std::max(DecimalPlaces(parts[0]), DecimalPlaces(parts[2]));
    for (std::size_t i = 0; i <= last; ++i) {
        values.push_back(RoundToDecimals(start + static_cast<double>(i) * step, places));
    }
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
    const double low = ParseReal(option, parts[0]);
    const double high = ParseReal(option, parts[1]);
    if (!(low < high)) {
        Fail(option, text, "needs A < B in A:B");
    }
    if (!std::isfinite(high - low)) {
        Fail(option, text, "is wider than a double can hold");
    }
    return {low, high};
}

SeedRange ParseSeedRange(std::string_view option, std::string_view text) {
    const auto dots = text.find("..");
    if (dots == std::string_view::npos) {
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

Shard ParseShard(std::string_view option, std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        Fail(option, text, "is not K/N");
    }
    const Shard shard{ParseUnsigned(option, text.substr(0, slash)),
                      ParseUnsigned(option, text.substr(slash + 1))};
    if (shard.index < 1 || shard.index > shard.count) {
        Fail(option, text, "needs 1 <= K <= N in K/N");
    }
    return shard;
}

Shares ParseShares(std::string_view source, std::string_view text) {
    constexpr std::string_view kSeparators = ", \t\r\n";
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // some editors write one
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    Shares shares{};
    std::size_t count = 0;
    std::size_t at = text.find_first_not_of(kSeparators);
    while (at != std::string_view::npos) {
        const std::size_t end = text.find_first_of(kSeparators, at);
        const std::string_view token =
            text.substr(at, end == std::string_view::npos ? end : end - at);
        ++count;
        const std::string name = std::string(source) + ", number " + std::to_string(count);
        const double share = ParseReal(name, token);
        if (share < 0.0) {
            Fail(name, token, "is negative");
        }
        if (count <= shares.size()) {
            shares[count - 1] = share;
        }
        at = end == std::string_view::npos ? end : text.find_first_not_of(kSeparators, end);
    }
    if (count != shares.size()) {
        throw UsageError(std::string(source) + ": expected " + std::to_string(shares.size()) +
                         " numbers, found " + std::to_string(count));
    }
    return shares;
}

namespace {

// All of `file`, at most MaxInitBytes; a read error (a folder on standard input, say) is reported
// as such rather than as an empty text.
std::string ReadInit(const std::string& source, std::FILE* file) {
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
        if (text.size() > MaxInitBytes) {
            throw UsageError(source + ": more than " + std::to_string(MaxInitBytes) +
                             " bytes; 24 shares are far shorter");
        }
    }
    if (std::ferror(file)) {
        throw UsageError(source + ": cannot read: " + std::strerror(errno));
    }
    return text;
}

}  // namespace

Shares UniformShares() {
    Shares shares;
    shares.fill(1.0 / 24.0);
    return shares;
}

Shares LoadInit(std::string_view argument, std::FILE* standardInput) {
    if (argument == "uniform") {
        return UniformShares();
    }
    const std::string source = "--init " + std::string(argument);
    if (argument == "-") {
        return ParseShares(source, ReadInit(source, standardInput));
    }
    const std::string path(argument);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        throw UsageError(source + ": cannot read: " + std::strerror(errno));
    }
    return ParseShares(source, ReadInit(source, file.get()));
}

}  // namespace orlimar::cli
