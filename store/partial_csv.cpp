#include "store/partial_csv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <utility>
#include <vector>

#include "store/input_text.h"
#include "store/json.h"
#include "store/open_output.h"
#include "store/output_file.h"

namespace orlimar {

namespace {

const std::string kPartialSuffix = ".partial";
const std::string kIdentitySuffix = ".partial.json";
// An identity file is a few kilobytes; anything much larger was not written by us.
constexpr std::size_t kIdentityLimit = std::size_t{1} << 24;

[[noreturn]] void FailOn(const std::string& path, int error) {
    throw std::runtime_error("cannot write '" + path +
                             "': " + std::strerror(error != 0 ? error : EIO));
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw UsageError("--out: '" + path + "' " + why);
}

// FILE.partial and FILE.partial.json share a stem: FILE itself, or when FILE's name leaves no room
// for ".partial.json" within the folder's name limit, its name cut short and told apart by a hash
// of the whole name.
std::string PartialStem(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = FolderOf(path);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) {
        nameMax = NAME_MAX;
    }
    const auto room = static_cast<std::size_t>(nameMax) - kIdentitySuffix.size();
    if (name.size() <= room) {
        return path;
    }
    const std::string tag = "~" + Sha256Hex(name).substr(0, 16);
    std::size_t keep = room - tag.size();
    // Not in the middle of a UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return path.substr(0, path.size() - name.size()) + name.substr(0, keep) + tag;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The partial files are made by this program as plain files of the user who runs it. A link in
// their place, or another user's file in a sticky folder (anyone may create files in /tmp), was
// put there by someone else: following or trusting it would let them redirect our writes or
// forge rows that our sidecar then vouches for. The folder's owner is trusted, as the kernel's
// protected_regular rule trusts it.
void CheckOwnFile(const std::string& path, const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        Refuse(path, "is a symbolic link, which a sweep's partial file never is; remove it");
    }
    if (!S_ISREG(info.st_mode)) {
        Refuse(path, "is not a regular file");
    }
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
        info.st_uid != ::geteuid() && info.st_uid != folder.st_uid) {
        Refuse(path,
               "belongs to another user in a sticky folder; not trusting it: remove it or choose "
               "another --out");
    }
}

// Refuses what CheckOwnFile refuses, when something is at `path`.
void CheckIfThere(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        CheckOwnFile(path, info);
    } else if (errno != ENOENT) {
        FailOn(path, errno);
    }
}

// Opens one of the partial files without following a link; -1 with errno set when it is not
// there. Refuses a file that is not our own.
int OpenOwn(const std::string& path, int flags) {
    Descriptor fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        if (errno == ELOOP) {
            CheckIfThere(path);  // a link: refused
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        FailOn(path, errno);
    }
    CheckOwnFile(path, info);
    return fd.Release();
}

// Opens FILE.partial, creating it when there is none; `created` says which.
int OpenPartial(const std::string& path, bool& created) {
    for (int attempt = 0;; ++attempt) {
        const int fd = OpenOwn(path, O_RDWR);
        if (fd >= 0) {
            created = false;
            return fd;
        }
        if (errno != ENOENT) {
            FailOn(path, errno);
        }
        const int made = ::open(
            path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (made >= 0) {
            created = true;
            return made;
        }
        if (errno != EEXIST || attempt == 10) {
            FailOn(path, errno);
        }
    }
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

// Up to `size` bytes from `offset`; fewer only at the end of the file.
std::string ReadAt(int fd, const std::string& path, off_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t now =
            ::pread(fd, bytes.data() + got, size - got, offset + static_cast<off_t>(got));
        if (now < 0 && errno == EINTR) {
            continue;
        }
        if (now < 0) {
            throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
        }
        if (now == 0) {
            break;
        }
        got += static_cast<std::size_t>(now);
    }
    bytes.resize(got);
    return bytes;
}

// The identity file as JSON; null when it is missing or damaged.
Json ReadIdentity(const std::string& path) {
    const Descriptor fd(OpenOwn(path, O_RDONLY));
    if (fd.Get() < 0) {
        return Json();
    }
    const std::string text = ReadAt(fd.Get(), path, 0, kIdentityLimit + 1);
    if (text.size() > kIdentityLimit) {
        return Json();
    }
    try {
        Json identity = ParseJsonLimited(text, path);
        return identity.is_object() ? identity : Json();
    } catch (const UsageError&) {
        return Json();  // damaged, as far as resuming is concerned
    }
}

// The keys whose values make two identities one work's: all but the start time and the checkpoint,
// the version, header and shard first, so that a refusal names the plainest difference.
std::vector<std::string> KeysToMatch(const Json& there, const Json& here) {
    std::vector<std::string> keys{"version", "header", "shard"};
    for (const Json* identity : {&here, &there}) {
        for (const auto& item : identity->items()) {
            if (item.key() != "started" && item.key() != "checkpoint" &&
                std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
                keys.push_back(item.key());
            }
        }
    }
    return keys;
}

// Where a resume may pick up: the checkpoint an identity file records.
struct Mark {
    std::uint64_t bytes = 0;
    std::uint64_t rows = 0;
    std::string sha256;
};

std::optional<Mark> CheckpointOf(const Json& identity) {
    const auto found = identity.find("checkpoint");
    if (found == identity.end() || !found->is_object()) {
        return std::nullopt;
    }
    const Json& mark = *found;
    if (!mark.contains("bytes") || !mark["bytes"].is_number_unsigned() || !mark.contains("rows") ||
        !mark["rows"].is_number_unsigned() || !mark.contains("sha256") ||
        !mark["sha256"].is_string()) {
        return std::nullopt;
    }
    return Mark{mark["bytes"].get<std::uint64_t>(), mark["rows"].get<std::uint64_t>(),
                mark["sha256"].get<std::string>()};
}

// The first `bytes` bytes of FILE.partial, read to check them: their digest, and the first
// problem of a row in them (or "").
struct Prefix {
    Sha256 hash;
    std::uint64_t rows = 0;
    bool endsWithLine = true;
    std::string problem;
};

Prefix ReadPrefix(int fd, const std::string& path, std::uint64_t bytes,
                  const PartialCsv::RowCheck& check) {
    Prefix prefix;
    std::string line;
    bool header = true;
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    for (std::uint64_t offset = 0; offset < bytes;) {
        const std::string block =
            ReadAt(fd, path, static_cast<off_t>(offset),
                   static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, bytes - offset)));
        if (block.empty()) {
            break;
        }
        prefix.hash.Update(block);
        offset += block.size();
        for (const char c : block) {
            if (c != '\n') {
                if (line.size() <= kIdentityLimit) {
                    line.push_back(c);
                }
                continue;
            }
            if (!header && prefix.problem.empty()) {
                const std::string problem = check(prefix.rows, line);
                if (!problem.empty()) {
                    prefix.problem = "row " + std::to_string(prefix.rows + 1) + ": " + problem;
                }
            }
            prefix.rows += header ? 0 : 1;
            header = false;
            line.clear();
        }
    }
    prefix.endsWithLine = line.empty();
    return prefix;
}

// The complete lines in FILE.partial from `offset` on.
std::uint64_t LinesAfter(int fd, const std::string& path, off_t offset) {
    std::uint64_t lines = 0;
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    for (;;) {
        const std::string block = ReadAt(fd, path, offset, kBlock);
        lines += static_cast<std::uint64_t>(std::count(block.begin(), block.end(), '\n'));
        if (block.size() < kBlock) {
            return lines;
        }
        offset += static_cast<off_t>(block.size());
    }
}

}  // namespace

// Buffers rows and writes them to the descriptor on every flush, digesting what it writes; once a
// second at most it forces them to disk and has a checkpoint written. A failed write sets the
// stream's badbit and is reported by Finish().
class PartialCsv::Buffer : public std::streambuf {
  public:
    Buffer(int fd, const Sha256& hash, std::uint64_t bytes, std::uint64_t lines,
           std::function<bool()> checkpoint)
        : fd_(fd), hash_(hash), bytes_(bytes), lines_(lines), checkpoint_(std::move(checkpoint)) {
        setp(space_.data(), space_.data() + space_.size());
    }

    int Error() const { return error_; }

    // Writes what is buffered, and forces it to disk.
    bool SyncToDisk() { return Drain() && ::fdatasync(fd_) == 0 ? true : Failed(errno); }

    // What has been written so far, when it ends with a whole line.
    std::optional<Mark> Written() const {
        if (!atLineEnd_) {
            return std::nullopt;
        }
        Sha256 copy = hash_;
        return Mark{bytes_, lines_ - 1, copy.HexDigest()};
    }

  protected:
    int overflow(int c) override {
        if (!Drain()) {
            return traits_type::eof();
        }
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        if (!Drain()) {
            return -1;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSync_ >= std::chrono::seconds(1)) {
            lastSync_ = now;
            if (::fdatasync(fd_) != 0) {
                Failed(errno);
                return -1;
            }
            if (!checkpoint_()) {
                Failed(EIO);
                return -1;
            }
        }
        return 0;
    }

  private:
    bool Drain() {
        if (error_ != 0) {
            return false;
        }
        const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        try {
            WriteAll(fd_, pending.data(), pending.size());
        } catch (const std::system_error& error) {
            return Failed(error.code().value());
        }
        if (!pending.empty()) {
            hash_.Update(pending);
            bytes_ += pending.size();
            lines_ += static_cast<std::uint64_t>(std::count(pending.begin(), pending.end(), '\n'));
            atLineEnd_ = pending.back() == '\n';
        }
        setp(space_.data(), space_.data() + space_.size());
        return true;
    }

    bool Failed(int error) {
        error_ = error != 0 ? error : EIO;
        return false;
    }

    int fd_;
    int error_ = 0;
    Sha256 hash_;            // of every byte in the file so far
    std::uint64_t bytes_;    // in the file so far
    std::uint64_t lines_;    // line breaks in the file so far
    bool atLineEnd_ = true;  // whether the file ends with a line break
    std::function<bool()> checkpoint_;
    std::vector<char> space_ = std::vector<char>(1 << 16);
    std::chrono::steady_clock::time_point lastSync_ = std::chrono::steady_clock::now();
};

std::string PartialCsv::PartialPath(const std::string& path) {
    return PartialStem(path) + kPartialSuffix;
}

std::string PartialCsv::IdentityPath(const std::string& path) {
    return PartialStem(path) + kIdentitySuffix;
}

PartialCsv::PartialCsv(const std::string& path, const std::string& work, const Json& identity,
                       const std::string& header, std::uint64_t rows, bool resume,
                       const RowCheck& check)
    : path_(path) {
    const std::string partial = PartialPath(path);
    const std::string identityPath = IdentityPath(path);
    CheckIfThere(identityPath);
    bool created = false;
    fd_ = OpenPartial(partial, created);
    // Whether FILE.partial held something before: it is never removed then, whatever happens.
    bool found = !created;
    try {
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            throw UsageError("--out: '" + partial + "' is being written by another orlimar-sim");
        }
        // Whoever writes the identity or the sidecar holds this lock: any temporary of theirs
        // still there is what a killed sweep left.
        RemoveLeftTemporaries(identityPath);
        RemoveLeftTemporaries(SidecarPath(path));
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            FailOn(partial, errno);
        }
        const std::string headerLine = header + '\n';
        const auto size = static_cast<std::uint64_t>(info.st_size);
        const std::string head = ReadAt(fd_, partial, 0, headerLine.size());
        // A header cut short by a crash, or nothing at all, is not worth keeping. The header goes
        // to disk before the identity is written, so once there is an identity a cut header is
        // damage, refused below like any other.
        struct stat identityInfo {};
        const bool vouched = ::lstat(identityPath.c_str(), &identityInfo) == 0;
        found = found && !(!vouched && size <= headerLine.size() && headerLine.starts_with(head));
        // The identity as it reads back from its file, so that numbers compare alike.
        Json here = identity;
        here["header"] = header;
        here = Json::parse(here.dump());
        Sha256 hash;
        std::uint64_t end = 0;
        if (found) {
            if (!resume) {
                throw UsageError("--out: '" + partial + "' holds rows of an interrupted " + work +
                                 ": add --resume to continue it, or remove it");
            }
            Json there = ReadIdentity(identityPath);
            if (there.is_null()) {
                throw UsageError("--resume: cannot tell which " + work + " '" + partial +
                                 "' belongs to: '" + identityPath + "' is missing or damaged");
            }
            const std::string difference = FirstDifference(there, here, KeysToMatch(there, here));
            if (!difference.empty()) {
                throw UsageError("--resume: '" + partial + "' is from another " + work + ": " +
                                 difference);
            }
            if (head != headerLine) {
                throw UsageError("--resume: '" + partial + "' does not start with this " + work +
                                 "'s header");
            }
            const std::optional<Mark> mark = CheckpointOf(there);
            if (!mark || mark->bytes < headerLine.size()) {
                throw UsageError("--resume: cannot tell which " + work + " '" + partial +
                                 "' belongs to: '" + identityPath + "' is missing or damaged");
            }
            const std::string changed = "--resume: '" + partial +
                                        "' was changed after it was written (it does not match "
                                        "the checksum in '" +
                                        identityPath + "'): remove both to start again";
            if (mark->bytes > size) {
                throw UsageError(changed);
            }
            Prefix prefix = ReadPrefix(fd_, partial, mark->bytes, check);
            if (prefix.rows != mark->rows || !prefix.endsWithLine ||
                Sha256(prefix.hash).HexDigest() != mark->sha256) {
                throw UsageError(changed);
            }
            if (!prefix.problem.empty()) {
                throw UsageError("--resume: '" + partial + "' holds a row that is not this " +
                                 work + "'s, " + prefix.problem + ": remove it and '" +
                                 identityPath + "' to start again");
            }
            if (mark->rows > rows) {
                throw UsageError("--resume: '" + partial + "' holds " + std::to_string(mark->rows) +
                                 " rows, more than the " + std::to_string(rows) + " of this " +
                                 work);
            }
            redoneRows_ = std::min(LinesAfter(fd_, partial, static_cast<off_t>(mark->bytes)),
                                   rows - mark->rows);
            keptRows_ = mark->rows;
            end = mark->bytes;
            hash = prefix.hash;
            identity_ = std::move(there);
            if (::ftruncate(fd_, static_cast<off_t>(end)) != 0) {
                FailOn(partial, errno);
            }
        } else {
            identity_ = here;
            // The header goes to disk before the identity that vouches for it.
            try {
                if (::ftruncate(fd_, 0) != 0) {
                    FailOn(partial, errno);
                }
                WriteAll(fd_, headerLine.data(), headerLine.size());
            } catch (const std::system_error& error) {
                FailOn(partial, error.code().value());
            }
            if (::fdatasync(fd_) != 0) {
                FailOn(partial, errno);
            }
            hash.Update(headerLine);
            end = headerLine.size();
        }
        if (::lseek(fd_, static_cast<off_t>(end), SEEK_SET) != static_cast<off_t>(end)) {
            FailOn(partial, errno);
        }
        buffer_ = std::make_unique<Buffer>(fd_, hash, end, keptRows_ + 1, [this] {
            try {
                Checkpoint();
                return true;
            } catch (const std::exception& error) {
                problem_ = error.what();
                return false;
            }
        });
        stream_ = std::make_unique<std::ostream>(buffer_.get());
        if (!found) {
            Checkpoint();
        }
        startedHere_ = !found;
    } catch (...) {
        if (!found) {
            // A refusal or failure before the first row leaves nothing behind.
            ::unlink(partial.c_str());
        }
        stream_.reset();
        buffer_.reset();
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

PartialCsv::~PartialCsv() {
    if (stream_) {
        stream_->flush();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void PartialCsv::Abandon() noexcept {
    if (!startedHere_ || fd_ < 0) {
        return;
    }
    try {
        stream_->flush();
        const std::optional<Mark> written = buffer_->Written();
        if (!written || written->rows > 0) {
            return;
        }
    } catch (...) {
        return;
    }
    ::unlink(IdentityPath(path_).c_str());
    ::unlink(PartialPath(path_).c_str());
    ::close(fd_);
    fd_ = -1;
}

std::ostream& PartialCsv::Stream() {
    return *stream_;
}

void PartialCsv::Checkpoint() {
    const std::optional<Mark> mark = buffer_->Written();
    if (!mark) {
        return;  // the next one
    }
    identity_["checkpoint"] =
        Json{{"bytes", mark->bytes}, {"rows", mark->rows}, {"sha256", mark->sha256}};
    OutputFile file(IdentityPath(path_));
    file.Stream() << identity_.dump(2) << '\n';
    file.Commit();
}

void PartialCsv::FailWrite() {
    if (!problem_.empty()) {
        throw std::runtime_error(problem_);
    }
    FailOn(PartialPath(path_), buffer_->Error());
}

void PartialCsv::Suspend() {
    stream_->flush();
    if (!*stream_ || !buffer_->SyncToDisk()) {
        FailWrite();
    }
    try {
        Checkpoint();
    } catch (const std::exception& error) {
        problem_ = error.what();
        FailWrite();
    }
}

FileDigest PartialCsv::Digest() {
    stream_->flush();
    if (!*stream_) {
        FailWrite();
    }
    return DigestFile(PartialPath(path_));
}

void PartialCsv::Finish() {
    const std::string partial = PartialPath(path_);
    stream_->flush();
    if (!*stream_ || !buffer_->SyncToDisk()) {
        FailWrite();
    }
    if (std::rename(partial.c_str(), path_.c_str()) != 0) {
        FailOn(path_, errno);
    }
    // Finished: nothing is flushed any more, or a checkpoint falling due as the writer goes would
    // put the identity back beside the finished CSV.
    stream_.reset();
    buffer_.reset();
    std::remove(IdentityPath(path_).c_str());
}

}  // namespace orlimar
