/*
 * Writes a file through a temporary neighbour that is renamed over the target, or straight into a
 * device, pipe or socket. The constructor follows links, checks the target and opens the stream;
 * the caller writes to it and ends with Commit. Two flags carry the state: direct_ marks the case
 * without a temporary file, and pending_ says that a temporary file exists which Discard must
 * remove.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace orlimar::cli {

namespace {

// Works on the text alone: a.csv gives ".", /a.csv gives "/" and out/a.csv gives "out".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void FailOn(const std::string& path, int error) {
    throw std::runtime_error("cannot write '" + path + "': " + std::strerror(error));
}

// The file a path finally names: symbolic links followed, even dangling ones, so that the rename
// replaces the link's target and not the link.
std::string FollowLinks(std::string path) {
    // The limit of 40 hops ends a cycle of links with ELOOP. A path that lstat cannot read is
    // returned as it stands, which lets a target that does not exist yet through.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return path;
        }
        target.resize(static_cast<std::size_t>(length));
        // A relative link counts from the link's own folder, not the working directory: if out/a
        // points to b.csv, the result is out/b.csv.
        path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
    }
    FailOn(path, ELOOP);
}

// A device, a pipe or a socket: there is nothing to replace whole, so it is written directly.
bool IsSpecialFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

void CheckWritable(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        throw std::runtime_error("cannot write '" + path + "': not a file name");
    }
    const std::string target = FollowLinks(path);
    if (IsSpecialFile(target)) {
        if (::access(target.c_str(), W_OK) != 0) {
            FailOn(path, errno);
        }
        return;
    }
    // The folder's permissions decide, because creating and renaming change the folder; the mode
    // of an existing target is not consulted.
    if (::access(FolderOf(target).c_str(), W_OK | X_OK) != 0) {
        FailOn(path, errno);
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        FailOn(path, EISDIR);
    }
}

// path_ is declared before target_ and so is initialised first; FollowLinks reads it after the
// move, and swapping the members would hand it an empty string.
OutputFile::OutputFile(std::string path) : path_(std::move(path)), target_(FollowLinks(path_)) {
    CheckWritable(path_);
    if (IsSpecialFile(target_)) {
        direct_ = true;
        stream_.open(target_, std::ios::binary | std::ios::out);
        if (!stream_) {
            FailOn(path_, errno);
        }
        return;
    }
    // Like mkstemp, but with the usual 0666-less-umask permissions that the final file keeps.
    std::random_device entropy;
    // O_EXCL refuses a name already in use, so no existing file is overwritten. Only that error
    // leads to another random suffix, for at most 101 tries; others fail at once.
    for (int attempt = 0;; ++attempt) {
        std::string candidate =
            target_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(entropy());
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            tempPath_ = std::move(candidate);
            break;
        }
        if (errno != EEXIST || attempt == 100) {
            FailOn(path_, errno);
        }
    }
    // Set before the stream is opened. If opening fails, the constructor throws and the destructor
    // does not run, so the Discard below must do the removal.
    pending_ = true;
    stream_.open(tempPath_, std::ios::binary | std::ios::trunc);
    if (!stream_) {
        // Saved first, since closing and removing files in Discard may change errno.
        const int error = errno;
        Discard();
        FailOn(path_, error);
    }
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Commit() {
    // There is nothing to rename here, and the target may already have received data; committing
    // only flushes, closes and reports errors.
    if (direct_) {
        stream_.flush();
        const bool written = static_cast<bool>(stream_);
        stream_.close();
        if (!written || stream_.fail()) {
            FailOn(path_, errno != 0 ? errno : EIO);
        }
        return;
    }
    stream_.flush();
    const bool written = static_cast<bool>(stream_);
    stream_.close();
    if (!written || stream_.fail()) {
        const int error = errno;
        Discard();
        FailOn(path_, error != 0 ? error : EIO);
    }
    // The data must be on disk before the name points at it, or a crash could leave an empty file.
    const int fd = ::open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC);
    // An ofstream does not expose its descriptor, so the file is opened again; fsync acts on the
    // file's data, whichever descriptor wrote it.
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        Discard();
        FailOn(path_, error);
    }
    ::close(fd);
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        Discard();
        FailOn(path_, error);
    }
    // The temporary name is gone after the rename, so the destructor must have nothing left to
    // remove.
    pending_ = false;
}

// May be called repeatedly: a second call finds the stream closed and pending_ false. For a direct
// target it only closes the stream.
void OutputFile::Discard() {
    if (stream_.is_open()) {
        stream_.close();
    }
    if (pending_) {
        std::remove(tempPath_.c_str());
        pending_ = false;
    }
}

}  // namespace orlimar::cli
