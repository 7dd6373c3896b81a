/*
 * Opens output files, turning their errors into usage errors that name the option, and tells
 * whether two paths mean one file.
 */
#include "open_output.h"

#include <filesystem>

#include "input_text.h"

namespace orlimar {

std::unique_ptr<OutputFile> OpenOutput(const std::string& option, const std::string& path) {
    try {
        return std::make_unique<OutputFile>(path == "-" ? "/dev/stdout" : path);
    } catch (const OutputFileError& error) {
        throw UsageError(option + ": " + error.what());
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code errorA;
    std::error_code errorB;
    // Weakly canonical paths resolve links yet allow a file that does not exist yet.
    const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(a), errorA);
    const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(b), errorB);
    // If either path cannot be resolved, their spelling decides.
    return errorA || errorB ? a == b : canonicalA == canonicalB;
}

}  // namespace orlimar
