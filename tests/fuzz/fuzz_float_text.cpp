// Fuzzes the parameter fields' number conversion under three decimal separators.
//
// Besides crashes it looks for wrong answers: whether a text is accepted is decided again by a
// regular expression written from the documented grammar, and every accepted value is compared
// bit for bit with strtod in the C locale after mapping the separator to a point.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>

#include "model/fp_fault.h"
#include "ui/float_text.h"

namespace {

// The grammar with the separator spelt as a regex-safe token.
std::regex GrammarFor(const std::string& separator) {
    const std::string sep = "(?:" + (separator == "." ? std::string("\\.") : separator) + ")";
    return std::regex("^ *[+-]?(?:[0-9]+(?:" + sep + "[0-9]*)?|" + sep +
                      "[0-9]*)(?:[eE][+-]?[0-9]+)? *$");
}

// The value by strtod: spaces dropped, the separator made a point, a missing mantissa made 0.
double Reference(const std::string& text, const std::string& separator, bool& overflow) {
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, separator.size(), separator) == 0) {
            plain += '.';
            i += separator.size();
        } else {
            if (text[i] != ' ') {
                plain += text[i];
            }
            ++i;
        }
    }
    const std::size_t mantissa = plain.find_first_not_of("+-");
    std::size_t exponent = plain.find_first_of("eE");
    if (exponent == std::string::npos) {
        exponent = plain.size();
    }
    if (plain.substr(mantissa, exponent - mantissa) == ".") {
        plain.replace(mantissa, 1, "0.0");
    }
    const double value = std::strtod(plain.c_str(), nullptr);
    overflow = std::isinf(value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static constexpr char32_t kSeparators[] = {U',', U'.', U'\u066B'};
    static const std::regex kGrammars[] = {GrammarFor(","), GrammarFor("."),
                                           GrammarFor(orlimar::Utf8(U'\u066B'))};
    const char32_t separator = kSeparators[data[0] % 3];
    const std::regex& grammar = kGrammars[data[0] % 3];
    const std::string sep = orlimar::Utf8(separator);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    bool accepted = false;
    bool overflow = false;
    double value = 0.0;
    try {
        value = orlimar::ParseFloatText(text, separator);
        accepted = true;
    } catch (const orlimar::FloatConversionError& error) {
        const std::string expected = "'" + text + "' ist kein gültiger Gleitkommawert";
        if (std::strcmp(expected.c_str(), error.what()) != 0) {  // what() ends at a NUL
            std::abort();
        }
    } catch (const orlimar::FloatingPointFault& fault) {
        if (fault.Kind() != orlimar::FpFaultKind::Overflow) {
            std::abort();
        }
        accepted = true;
        overflow = true;
    }
    if (accepted != std::regex_match(text, grammar)) {
        std::abort();
    }
    if (accepted) {
        bool referenceOverflow = false;
        const double reference = Reference(text, sep, referenceOverflow);
        if (overflow != referenceOverflow) {
            std::abort();
        }
        if (!overflow && std::memcmp(&value, &reference, sizeof value) != 0) {
            std::abort();
        }
    }
    return 0;
}
