/*
 * Turns typed text into a double and back with a caller-chosen decimal separator, free of any
 * locale. ParseFloatText walks the text once with a shared position, cutting it into Parts, and
 * rejects it unless the walk ends at the last byte. ValueOf then rewrites the parts in the plain
 * form std::from_chars reads, and IsTooLarge tells overflow from underflow when that reports a
 * value out of range.
 */
#include "ui/float_text.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "model/fp_fault.h"

namespace orlimar {
namespace {

// Unlike std::isdigit this takes no locale and accepts negative chars, such as the bytes of UTF-8
// text, without undefined behaviour.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the longest run of ASCII digits at pos.
std::string_view TakeDigits(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return text.substr(start, pos - start);
}

void SkipSpaces(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
}

// The sign character at pos, if any; consumed.
char TakeSign(std::string_view text, std::size_t& pos) {
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        return text[pos++];
    }
    return '\0';
}

// The views point into the text given to ParseFloatText, so Parts must not outlive it.
struct Parts {
    bool negative = false;
    std::string_view integer;
    std::string_view fraction;
    bool exponent_negative = false;
    std::string_view exponent;
};

// Whether an out-of-range magnitude is too large (rather than too small) for a double: the decimal
// exponent of its leading significant digit decides. The exponent text may be arbitrarily long.
bool IsTooLarge(const Parts& parts) {
    const std::string digits = std::string(parts.integer) + std::string(parts.fraction);
    const std::size_t first = digits.find_first_not_of('0');
    // For 0.001e400 the digits are 0001 and the first non-zero one is at 3, so the scale is 1 - 3
    // - 1 = -3, and -3 + 400 = 397 means too large. For 1e-400 the sum is 0 - 400, so the value is
    // too small.
    long long scale = static_cast<long long>(parts.integer.size()) -
                      static_cast<long long>(first == std::string::npos ? 0 : first) - 1;
    long long exponent = 0;
    for (char c : parts.exponent) {
        // The cap keeps an exponent of any length from overflowing the sum.
        exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    }
    return scale + (parts.exponent_negative ? -exponent : exponent) > 0;
}

double ValueOf(const Parts& parts) {
    std::string plain;
    plain.reserve(parts.integer.size() + parts.fraction.size() + parts.exponent.size() + 4);
    // from_chars wants a '.' and no leading '+', so the text is rebuilt without its sign: ',5'
    // becomes 0.5 and '5,' becomes 5.
    plain += parts.integer.empty() ? std::string_view("0") : parts.integer;
    if (!parts.fraction.empty()) {
        plain += '.';
        plain += parts.fraction;
    }
    if (!parts.exponent.empty()) {
        plain += parts.exponent_negative ? "e-" : "e";
        plain += parts.exponent;
    }
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), magnitude,
                                              std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        if (IsTooLarge(parts)) {
            throw FloatingPointFault(FpFaultKind::Overflow);
        }
        magnitude = 0.0;
    } else if (error != std::errc() || end != plain.data() + plain.size()) {
        throw std::logic_error("validated number text did not convert: " + plain);
    }
    // The sign is put on last, so negative text too small for a double becomes a negative zero
    // here.
    return fp::Stored(parts.negative ? -magnitude : magnitude);
}

}  // namespace

FloatConversionError::FloatConversionError(const std::string& text)
    : std::runtime_error("'" + text + "' ist kein gültiger Gleitkommawert") {}

std::string Utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+066B, for example, takes two bytes: 0xC0 | 0x19 = 0xD9 and 0x80 | 0x2B = 0xAB.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

double ParseFloatText(std::string_view text, char32_t separator) {
    const std::string sep = Utf8(separator);
    Parts parts;
    std::size_t pos = 0;
    SkipSpaces(text, pos);
    parts.negative = TakeSign(text, pos) == '-';
    parts.integer = TakeDigits(text, pos);
    bool has_separator = false;
    if (text.substr(pos).starts_with(sep)) {
        has_separator = true;
        pos += sep.size();
        parts.fraction = TakeDigits(text, pos);
    }
    bool valid = !parts.integer.empty() || has_separator;
    if (valid && pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        parts.exponent_negative = TakeSign(text, pos) == '-';
        parts.exponent = TakeDigits(text, pos);
        valid = !parts.exponent.empty();
    }
    SkipSpaces(text, pos);
    // Anything left over makes the text invalid: with ',' as the separator, 1.5 stops at the '.',
    // at position 1 of 3.
    if (!valid || pos != text.size()) {
        throw FloatConversionError(std::string(text));
    }
    return ValueOf(parts);
}

std::string WithDecimalSeparator(std::string_view plain, char32_t separator) {
    const std::string sep = Utf8(separator);
    std::string out;
    for (char c : plain) {
        if (c == '.') {
            out += sep;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatGeneral(double value, int significant_digits, char32_t separator) {
    char buffer[64];
    // std::to_chars ignores the C locale, so the decimal point to replace is a '.' on every
    // system.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, significant_digits);
    return WithDecimalSeparator(std::string_view(buffer, result.ptr), separator);
}

}  // namespace orlimar
