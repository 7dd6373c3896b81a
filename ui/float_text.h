#pragma once
// Numbers as the user types and reads them in the parameter fields.
//
// Standard C++ only, so that the parser can be built and fuzzed without Qt. Texts are UTF-8; the
// decimal separator is one Unicode code point (',' or '.' for most locales) chosen by the caller
// from the user's locale. Nothing here depends on the C library's locale.
//
// Accepted by ParseFloatText, and nothing else:
//     spaces* [+|-] digits* [separator digits*] [(E|e) [+|-] digits+] spaces*
// with at least one digit or the separator before the exponent (a lone separator is 0). Spaces are
// ASCII blanks. Thousands separators, the other separator and texts without a digit are rejected.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlimar {

// A text that is not a number. The message is the run-time library's German text.
class FloatConversionError : public std::runtime_error {
  public:
    explicit FloatConversionError(const std::string& text);
};

// The value of text, correctly rounded to the nearest double. Throws FloatConversionError when the
// text does not follow the grammar and FloatingPointFault(Overflow) when the value lies beyond the
// range of a double; a value too small for a double becomes zero of the same sign.
double ParseFloatText(std::string_view text, char32_t separator);

// The UTF-8 bytes of one code point.
std::string Utf8(char32_t code_point);

// A number written with '.' as its decimal point, rewritten with the given separator.
std::string WithDecimalSeparator(std::string_view plain, char32_t separator);

// value in the general format with the given number of significant digits (trailing zeros dropped,
// exponent only for very large or small values), with the given separator.
std::string FormatGeneral(double value, int significant_digits, char32_t separator);

}  // namespace orlimar
