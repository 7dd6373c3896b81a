/*
 * Checks and reads text from outside, and words the errors about it. ParseUnsigned and ParseReal
 * strip a plus with WithoutPlus, convert with from_chars, and send each rejection through Fail.
 * Fail quotes the culprit through Quoted and OneLine, which rest on DecodeUtf8 to decide which
 * bytes may be shown as they are. No function keeps state, so calls may come in any order.
 */
#include "store/input_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orlimar {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point; 0 when
// it is not one (a stray byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeUtf8(std::string_view text, char32_t& code) {
    // Reads text[0] unchecked, so `text` must not be empty; both callers see to that.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only begin overlong forms.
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
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        code = code << 6 | (next & 0x3FU);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // `min` catches overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800. The upper bound is needed for F4, since F4 90 80 80 gives 0x110000.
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

std::size_t Utf8Length(std::string_view text) {
    char32_t code = 0;
    return text.empty() ? 0 : DecodeUtf8(text, code);
}

std::string OneLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, code);
        if (length == 0) {
            // Only one byte is dropped, so decoding starts afresh at the next one and a sequence
            // cut short does not swallow the readable text after it.
            AppendEscaped(shown, text.substr(0, 1));
            text.remove_prefix(1);
            continue;
        }
        if (IsUnprintable(code)) {
            // Every byte of the character is escaped: U+2028 becomes \xE2\x80\xA8.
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
        // Without a further separator `at` is npos and substr takes the whole rest. The parts are
        // views into the caller's text, which must outlive them.
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::string Quoted(std::string_view text) {
    constexpr std::size_t kMaxShown = 80;
    // The cut counts bytes before escaping, so the result can be longer than 80, and a character
    // split by the cut shows its first bytes as \xNN.
    std::string shown = OneLine(text.substr(0, kMaxShown));
    if (text.size() > kMaxShown) {
        shown += "...";
    }
    return "'" + shown + "'";
}

[[noreturn]] void Fail(std::string_view option, std::string_view text, std::string_view what) {
    std::string message(option);
    message += ": ";
    message += Quoted(text);
    message += " ";
    message += what;
    throw UsageError(message);
}

std::string_view WithoutPlus(std::string_view text) {
    // A plus before another sign stays, so that from_chars rejects "+-5" instead of reading -5. A
    // lone "+" stays too and is refused as no number.
    if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    return text;
}

std::uint64_t ParseUnsigned(std::string_view source, std::string_view text) {
    const std::string_view digits = WithoutPlus(text);
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec == std::errc::result_out_of_range) {
        Fail(source, text, "is out of range (0 to 18446744073709551615)");
    }
    // from_chars stops at the first character it cannot use, so "42x" converts without error and
    // only ptr != end reveals the rest. "-1" fails outright, as an unsigned value takes no minus.
    if (ec != std::errc() || ptr != end || digits.empty()) {
        Fail(source, text, "is not a whole number >= 0");
    }
    return value;
}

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
    // from_chars accepts "inf" and "nan" as valid doubles, so they get this far without an error.
    if (!std::isfinite(value)) {
        Fail(option, text, "is not a finite number");
    }
    return value;
}

}  // namespace orlimar
