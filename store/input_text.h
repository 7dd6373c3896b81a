#pragma once
// Text that comes in from outside -- options, files, Python arguments -- and the error it raises.
//
// Every reader takes the text and the name of where it came from, and either returns the value or
// throws UsageError with a one-line message that names the source and quotes the text. Numbers are
// read in the C locale whatever the environment says, and must be finite.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orlimar {

// Bad input: the program reports it on one line and exits with status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text with every byte that is not part of a printable UTF-8 character written as \xNN: control
// characters, line separators, direction overrides and malformed UTF-8 (a UTF-16 file, say), so
// that a message stays on one line and shows what it quotes.
std::string OneLine(std::string_view text);

// The length of the well-formed UTF-8 character at the start of `text`; 0 when it does not start
// with one (a stray byte, an overlong form, a surrogate, beyond U+10FFFF, cut short) or is empty.
std::size_t Utf8Length(std::string_view text);

// The parts of `text` between separators; "" gives one empty part, "a," two.
std::vector<std::string_view> Split(std::string_view text, char separator);

// The culprit as a message quotes it: 'text', control characters escaped and a long text cut.
std::string Quoted(std::string_view text);

// Throws UsageError "<source>: '<text>' <what>".
[[noreturn]] void Fail(std::string_view source, std::string_view text, std::string_view what);

// `text` without one leading '+' (from_chars does not take it, strtod does).
std::string_view WithoutPlus(std::string_view text);

// A whole number from 0 to 2^64 - 1 ("42", "+42"); the whole text must be the number.
std::uint64_t ParseUnsigned(std::string_view source, std::string_view text);

// A finite real in C-locale notation ("0.2", "-1", "3e-4", "+5"); the whole text must be the
// number.
double ParseReal(std::string_view source, std::string_view text);

}  // namespace orlimar
