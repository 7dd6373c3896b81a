#pragma once
// What the file readers' fuzz targets share: a scratch folder of this process's own, files written
// into it, and the rule for what a reader may do with bad bytes.
//
// A reader of outside bytes may refuse them only with the errors the programs report as a message
// (std::runtime_error and what derives from it: UsageError, a parse error) or run out of memory;
// anything else escaping it -- a logic_error, a JSON type error, a crash -- is a finding.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fuzzing {

// The bytes as text.
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The part of `text` before the first `separator` (all of it when there is none); `rest` gets
// what follows.
inline std::string_view Split(std::string_view text, std::string_view separator,
                              std::string_view& rest) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        rest = {};
        return text;
    }
    rest = text.substr(at + separator.size());
    return text.substr(0, at);
}

// A folder of this process's own, emptied for every input.
class Scratch {
  public:
    Scratch()
        : path_(std::filesystem::temp_directory_path() /
                ("orlimar-fuzz-" + std::to_string(::getpid()))) {}
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // Empties the folder and gives it.
    const std::filesystem::path& Fresh() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::create_directories(path_);
        return path_;
    }

  private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::abort();  // the scratch folder itself failed: not a finding of the reader
    }
}

// Runs `read`, taking the refusals a reader may give.
template <class Read>
void Refusable(Read&& read) {
    try {
        read();
    } catch (const std::runtime_error&) {
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace fuzzing
