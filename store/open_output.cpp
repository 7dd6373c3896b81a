#include "store/open_output.h"

#include <sys/stat.h>

#include <cerrno>

#include <filesystem>

#include "store/input_text.h"

namespace orlimar {

namespace {

// The absolute path `path` leads to: its folders resolved, and a link at its end followed even
// when its target does not exist yet (as opening it for writing would create that target).
std::filesystem::path Resolved(const std::string& path, std::error_code& error) {
    namespace fs = std::filesystem;
    fs::path at = fs::absolute(path, error);
    for (int hops = 0; hops < 40 && !error; ++hops) {  // 40: the kernel's limit on links
        at = fs::weakly_canonical(at, error);
        std::error_code missing;  // a name with nothing there is no link
        if (error || !fs::is_symlink(fs::symlink_status(at, missing))) {
            break;
        }
        const fs::path target = fs::read_symlink(at, error);
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return at;
}

}  // namespace

std::unique_ptr<OutputFile> OpenOutput(const std::string& option, const std::string& path) {
    try {
        return std::make_unique<OutputFile>(path == "-" ? "/dev/stdout" : path);
    } catch (const OutputFileError& error) {
        throw UsageError(option + ": " + error.what());
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    // Two names of one existing file -- a link, a hard link, /dev/fd/N -- are one
    // device and inode, however they are spelled.
    struct stat infoA {};
    struct stat infoB {};
    if (::stat(a.c_str(), &infoA) == 0 && ::stat(b.c_str(), &infoB) == 0) {
        return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    }
    // Not both there (a file still to be made, a dangling link): where the names lead.
    std::error_code errorA;
    std::error_code errorB;
    const auto resolvedA = Resolved(a, errorA);
    const auto resolvedB = Resolved(b, errorB);
    return errorA || errorB ? a == b : resolvedA == resolvedB;
}

std::string SidecarPath(const std::string& csvPath) {
    return csvPath + ".json";
}

bool IsPlainFilePath(const std::string& path) {
    if (path.empty() || path == "-") {
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(info.st_mode);
}

}  // namespace orlimar
