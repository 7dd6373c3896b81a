#include "store/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <streambuf>
#include <vector>

namespace orlimar {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw OutputFileError(path, reason);
}

[[noreturn]] void FailOn(const std::string& path, int error) {
    Fail(path, std::strerror(error != 0 ? error : EIO));
}

// The descriptor a path spells, if it is one of the names the shell and the kernel give to
// descriptors. Such a path is not a file to replace: reopening it could truncate a file that
// standard output appends to.
std::optional<int> DescriptorNamed(std::string_view path) {
    if (path == "/dev/stdin") {
        return 0;
    }
    if (path == "/dev/stdout") {
        return 1;
    }
    if (path == "/dev/stderr") {
        return 2;
    }
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.starts_with(prefix)) {
            const std::string_view digits = path.substr(prefix.size());
            int fd = -1;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), fd);
            if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
                std::isdigit(static_cast<unsigned char>(digits.front()))) {
                return fd;
            }
        }
    }
    return std::nullopt;
}

// Whether the process may act on files it does not own (CAP_FOWNER), as in a sticky folder.
bool MayActOnOthersFiles() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("CapEff:")) {
            const unsigned long long capabilities = std::stoull(line.substr(7), nullptr, 16);
            constexpr int kCapFowner = 3;
            return (capabilities >> kCapFowner & 1U) != 0;
        }
    }
    return ::geteuid() == 0;
}

// The kernel's fs.protected_symlinks rule: in a world-writable sticky folder, a link is followed
// only when it belongs to the follower or to the folder's owner. Anyone else may have planted it
// to redirect our write.
void RefusePlantedLink(const std::string& given, const std::string& link,
                       const struct stat& linkInfo) {
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) {
        return;
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folder.st_uid) {
        Fail(given, "the symbolic link '" + link +
                        "' belongs to another user in a world-writable sticky folder; "
                        "not following it");
    }
}

struct Resolved {
    std::string path;               // links followed
    std::optional<int> descriptor;  // when the path names a descriptor
};

// The file a path finally names: symbolic links followed, even dangling ones, so that the rename
// replaces the link's target and not the link.
Resolved FollowLinks(const std::string& given) {
    std::string path = given;
    for (int hops = 0; hops < 40; ++hops) {
        if (const auto fd = DescriptorNamed(path)) {
            return {path, fd};
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return {path, std::nullopt};
        }
        RefusePlantedLink(given, path, info);
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            FailOn(given, errno);
        }
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
    }
    FailOn(given, ELOOP);
}

// Writes every byte or remembers why it could not; after the first failure it writes nothing.
class DescriptorBuffer : public std::streambuf {
  public:
    DescriptorBuffer() : buffer_(1 << 16) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

    void Attach(int fd) { fd_ = fd; }
    int Error() const { return error_; }

    // Writes out what is buffered; false (with Error() set) when that failed now or before.
    bool Drain() {
        const char* data = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        while (left > 0 && error_ == 0) {
            const ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno != EINTR) {
                    error_ = errno;
                }
                continue;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        return error_ == 0;
    }

  protected:
    int_type overflow(int_type c) override {
        if (!Drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

  private:
    std::vector<char> buffer_;
    int fd_ = -1;
    int error_ = 0;
};

constexpr std::string_view kTemporaryMark = ".tmp-";

std::string TemporaryName(const std::string& name, long nameMax) {
    std::random_device entropy;
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%s%ld-%08x", kTemporaryMark.data(),
                  static_cast<long>(::getpid()), static_cast<unsigned>(entropy()));
    const std::size_t room = static_cast<std::size_t>(nameMax) - std::strlen(suffix);
    return name.substr(0, std::min(name.size(), room)) + suffix;
}

long NameMaxOf(const std::string& folder) {
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return nameMax > 0 ? nameMax : NAME_MAX;
}

// The process id in `entry` when it is a name TemporaryName() gives `name` in a folder whose names
// may be `nameMax` long.
std::optional<long> TemporaryOf(std::string_view entry, const std::string& name, long nameMax) {
    const auto mark = entry.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) {
        return std::nullopt;
    }
    const std::string_view stem = entry.substr(0, mark);
    const std::string_view suffix = entry.substr(mark);
    const bool whole = stem == name;
    const bool shortened = stem.size() < name.size() && name.starts_with(stem) &&
                           static_cast<long>(entry.size()) == nameMax;
    if (!whole && !shortened) {
        return std::nullopt;
    }
    const std::string_view rest = suffix.substr(kTemporaryMark.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() - dash - 1 != 8) {
        return std::nullopt;
    }
    long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (error != std::errc() || end != rest.data() + dash || pid <= 0) {
        return std::nullopt;
    }
    const std::string_view random = rest.substr(dash + 1);
    const bool hex = std::all_of(random.begin(), random.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    });
    return hex ? std::optional<long>(pid) : std::nullopt;
}

}  // namespace

OutputFileError::OutputFileError(const std::string& path, const std::string& reason)
    : std::runtime_error("cannot write '" + path + "': " + reason), reason_(reason) {}

class OutputFile::Impl {
  public:
    explicit Impl(const std::string& given) {
        if (given.empty() || given.back() == '/') {
            Fail(given, "not a file name");
        }
        const Resolved resolved = FollowLinks(given);
        if (resolved.descriptor) {
            OpenDescriptor(given, *resolved.descriptor);
            return;
        }
        const std::string& target = resolved.path;
        struct stat info {};
        const bool exists = ::stat(target.c_str(), &info) == 0;
        if (exists && S_ISDIR(info.st_mode)) {
            FailOn(given, EISDIR);
        }
        if (exists && !S_ISREG(info.st_mode)) {
            // A device, pipe or socket: there is nothing to replace whole.
            fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) {
                FailOn(given, errno);
            }
            buffer_.Attach(fd_);
            return;
        }
        OpenTemporary(given, target, exists ? &info : nullptr);
    }

    ~Impl() { Discard(); }

    std::ostream& Stream() { return stream_; }

    void Finish(const std::string& given) {
        if (fd_ < 0) {
            throw std::logic_error("OutputFile::Finish: '" + given + "' is finished or discarded");
        }
        stream_.flush();
        int error = buffer_.Error();
        if (error == 0 && ::fsync(fd_) != 0 && (!temporary_.empty() || SyncMatters(errno))) {
            error = errno;
        }
        // close() is where some file systems report a write that failed late.
        if (::close(fd_) != 0 && error == 0) {
            error = errno;
        }
        fd_ = -1;
        if (error != 0) {
            Discard();
            FailOn(given, error);
        }
    }

    void Publish(const std::string& given) {
        if (temporary_.empty()) {
            return;
        }
        if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
            const int error = errno;
            Discard();
            FailOn(given, error);
        }
        temporary_.clear();
    }

    void Discard() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!temporary_.empty()) {
            ::unlinkat(folder_, temporary_.c_str(), 0);
            temporary_.clear();
        }
        if (folder_ >= 0) {
            ::close(folder_);
            folder_ = -1;
        }
    }

  private:
    // A descriptor that is not a regular file (a pipe, a terminal) cannot be synced; that is no
    // failure.
    static bool SyncMatters(int error) { return error != EINVAL && error != EROFS; }

    void OpenDescriptor(const std::string& given, int descriptor) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0) {
            FailOn(given, errno);
        }
        if ((flags & O_ACCMODE) == O_RDONLY) {
            Fail(given, "the descriptor is not open for writing");
        }
        fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) {
            FailOn(given, errno);
        }
        buffer_.Attach(fd_);
    }

    void OpenTemporary(const std::string& given, const std::string& target,
                       const struct stat* existing) {
        const std::string folderPath = FolderOf(target);
        name_ = NameOf(target);
        folder_ = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) {
            FailOn(given, errno);
        }
        const long nameMax = NameMaxOf(folderPath);
        if (static_cast<long>(name_.size()) > nameMax) {
            FailOn(given, ENAMETOOLONG);
        }
        if (existing != nullptr) {
            RefuseOthersFileInStickyFolder(given, *existing);
        }
        // A file that exists may be private: its replacement is never readable by more people,
        // not even while it is being written.
        const mode_t creationMode = existing != nullptr ? 0600 : 0666;
        for (int attempt = 0;; ++attempt) {
            std::string candidate = TemporaryName(name_, nameMax);
            fd_ = ::openat(folder_, candidate.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, creationMode);
            if (fd_ >= 0) {
                temporary_ = std::move(candidate);
                break;
            }
            if (errno != EEXIST || attempt == 100) {
                const int error = errno;
                Discard();
                FailOn(given, error);
            }
        }
        buffer_.Attach(fd_);
        if (existing != nullptr) {
            KeepOwnerAndMode(*existing);
        }
    }

    // Renaming over a file in a sticky folder needs its owner, the folder's owner or privilege;
    // find that out now rather than after all the work.
    void RefuseOthersFileInStickyFolder(const std::string& given, const struct stat& existing) {
        struct stat folder {};
        if (::fstat(folder_, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) {
            return;
        }
        const uid_t self = ::geteuid();
        // In a world-writable one (/tmp) privilege does not help either, as the kernel's
        // fs.protected_regular rule has it for opening: anyone may have put the file there for
        // root to overwrite, so only its owner or the folder's replaces it.
        const bool shared = (folder.st_mode & S_IWOTH) != 0;
        if (shared && existing.st_uid != self && existing.st_uid != folder.st_uid) {
            Discard();
            Fail(given,
                 "it belongs to another user in a world-writable sticky folder; not "
                 "replacing it");
        }
        if (existing.st_uid != self && folder.st_uid != self && !MayActOnOthersFiles()) {
            Discard();
            Fail(given, std::string(std::strerror(EPERM)) +
                            " (it belongs to another user in a sticky folder)");
        }
    }

    // Both only ever make the new file less accessible when they fail (it stays 0600 and ours),
    // so a failure is no reason to refuse the save.
    void KeepOwnerAndMode(const struct stat& existing) {
        if (::geteuid() == 0) {
            [[maybe_unused]] const int owned = ::fchown(fd_, existing.st_uid, existing.st_gid);
        } else if (existing.st_gid != ::getegid()) {
            [[maybe_unused]] const int grouped =
                ::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
        }
        // Set-id bits are dropped: they would make a program of whoever replaced the file.
        [[maybe_unused]] const int moded = ::fchmod(fd_, existing.st_mode & 0777);
    }

    DescriptorBuffer buffer_;
    std::ostream stream_{&buffer_};
    int fd_ = -1;
    int folder_ = -1;        // the target's folder, pinned: the rename happens there
    std::string name_;       // the target's name in it
    std::string temporary_;  // the temporary file's name in it, while it exists
};

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), impl_(std::make_unique<Impl>(path_)) {}

OutputFile::~OutputFile() = default;

std::ostream& OutputFile::Stream() {
    return impl_->Stream();
}

void OutputFile::Commit() {
    Finish();
    Publish();
}

void OutputFile::Finish() {
    impl_->Finish(path_);
}

void OutputFile::Publish() {
    impl_->Publish(path_);
}

void OutputFile::Discard() {
    impl_->Discard();
}

void CommitTogether(std::span<OutputFile* const> files) {
    try {
        for (OutputFile* file : files) {
            if (file != nullptr) {
                file->Finish();
            }
        }
    } catch (const OutputFileError&) {
        for (OutputFile* file : files) {
            if (file != nullptr) {
                file->Discard();
            }
        }
        throw;
    }
    for (OutputFile* file : files) {
        if (file != nullptr) {
            file->Publish();
        }
    }
}

int RemoveLeftTemporaries(const std::string& path) {
    const std::string folderPath = FolderOf(path);
    const std::string name = NameOf(path);
    const long nameMax = NameMaxOf(folderPath);
    DIR* folder = ::opendir(folderPath.c_str());
    if (folder == nullptr) {
        return 0;
    }
    int removed = 0;
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(folder)) {
        const std::optional<long> pid = TemporaryOf(entry->d_name, name, nameMax);
        if (!pid || (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == self &&
            ::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(folder);
    return removed;
}

}  // namespace orlimar
