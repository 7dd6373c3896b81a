#include "files/shares_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "store/input_text.h"

namespace orlimar {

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

constexpr std::string_view kUniformInit = "uniform";

std::string InitFilePath(std::string_view argument) {
    return argument == kUniformInit || argument == "-" ? "" : std::string(argument);
}

Shares LoadInit(std::string_view argument, std::FILE* standardInput) {
    if (argument == kUniformInit) {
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

}  // namespace orlimar
