/*
 * Turns an --init argument into starting shares. LoadInit answers "uniform" without reading
 * anything; otherwise ReadInit fetches the whole text from standard input or a file, within the
 * size limit, and ParseShares splits it into numbers. Bad input ends in a UsageError that starts
 * with the source's name.
 */
#include "files/shares_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/input_file.h"
#include "store/input_text.h"

namespace orlimar {

// A run of separators counts as one, so "1,,2" holds two numbers and leaves no gap for the empty
// place.
Shares ParseShares(std::string_view source, std::string_view text) {
    constexpr std::string_view kSeparators = ", \t\r\n";
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // some editors write one
    // Left in place, the mark would become part of the first number's token.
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
        // Numbers past the last slot are parsed and counted but not stored, so the message below
        // can give the full count found.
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

// All of `input` (a descriptor or a path), at most MaxInitBytes, watching `stop`; a read error (a
// folder on standard input, say) is reported as such rather than as an empty text.
template <class Input>
std::string ReadInit(const std::string& source, const Input& input, const std::atomic<bool>& stop) {
    int error = 0;
    std::string text = ReadWatchingStops(input, MaxInitBytes, stop, error);
    // Length is judged before `error`, so a text over the limit is reported as too long even when
    // a read error was also set.
    if (text.size() > MaxInitBytes) {
        throw UsageError(source + ": more than " + std::to_string(MaxInitBytes) +
                         " bytes; 24 shares are far shorter");
    }
    if (error != 0) {
        throw UsageError(source + ": cannot read: " + std::strerror(error));
    }
    return text;
}

}  // namespace

constexpr std::string_view kUniformInit = "uniform";

// Only the exact words are special: a file called uniform can be given as "./uniform".
std::string InitFilePath(std::string_view argument) {
    return argument == kUniformInit || argument == "-" ? "" : std::string(argument);
}

Shares LoadInit(std::string_view argument, std::FILE* standardInput,
                const std::atomic<bool>* stop) {
    if (argument == kUniformInit) {
        return UniformShares();
    }
    // Stands in when no `stop` is given; it stays false, and outlives the reads below that refer
    // to it.
    const std::atomic<bool> never{false};
    const std::atomic<bool>& watched = stop != nullptr ? *stop : never;
    const std::string source = "--init " + std::string(argument);
    if (argument == "-") {
        return ParseShares(source, ReadInit(source, ::fileno(standardInput), watched));
    }
    return ParseShares(source, ReadInit(source, std::string(argument), watched));
}

}  // namespace orlimar
