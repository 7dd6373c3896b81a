/*
 * Writes a CSV under a partial name, with a JSON identity beside it, and gives it its real name
 * only when finished. The constructor locks the partial file, finds its complete rows, checks that
 * they belong to this sweep and cuts off what follows them, so that writing goes on from there.
 * Rows then pass through Buffer, which remembers the first write error until Digest or Finish
 * reports it. An object destroyed without Finish leaves both files for a later resume.
 */
#include "partial_csv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "input_text.h"
#include "output_file.h"

namespace orlimar {

namespace {

[[noreturn]] void FailOn(const std::string& path, int error) {
    throw std::runtime_error("cannot write '" + path + "': " + std::strerror(error));
}

// What a partial file holds: where its complete rows end and how many there are.
struct Contents {
    bool header = false;   // it starts with the expected header line
    bool foreign = false;  // it starts with another complete line
    std::uint64_t rows = 0;
    off_t end = 0;  // just after the last complete row (or the header)
};

// A row is complete when its line break was written and it has the header's number of cells; the
// first line that is not -- torn by a crash, or garbage left by a power cut -- ends the rows kept.
Contents Scan(int fd, const std::string& path, const std::string& header) {
    const auto commas = static_cast<std::size_t>(std::count(header.begin(), header.end(), ','));
    Contents contents;
    std::string line;
    std::vector<char> block(1 << 16);
    off_t offset = 0;
    for (;;) {
        // Reads by offset and leaves the descriptor's own position alone; the constructor sets
        // that afterwards.
        const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
        if (got < 0) {
            throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
        }
        // A last line without a line break is dropped here, because end moves only at a line
        // break.
        if (got == 0) {
            return contents;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = block[static_cast<std::size_t>(i)];
            if (c != '\n') {
                // No row holds a zero byte, and the limit of 1 MiB keeps a file without line
                // breaks from filling memory.
                if (c == '\0' || line.size() > (std::size_t{1} << 20)) {
                    return contents;
                }
                line.push_back(c);
                continue;
            }
            if (!contents.header) {
                if (line != header) {
                    contents.foreign = true;
                    return contents;
                }
                contents.header = true;
            } else if (static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) !=
                       commas) {
                return contents;
            } else {
                ++contents.rows;
            }
            // A file position, not one in the block: a line break at index 9 of the block at 65536
            // gives 65546.
            contents.end = offset + i + 1;
            line.clear();
        }
        offset += got;
    }
}

Json ReadIdentity(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Parsing without exceptions gives a discarded value for bad JSON. That, a missing file and
    // anything but an object all come back as null.
    Json identity = Json::parse(text.str(), nullptr, false);
    return in && identity.is_object() ? identity : Json();
}

// write may take only part of the data, so it goes on from where the last call stopped, and
// repeats a call that a signal interrupted. Other errors carry errno to Drain.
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

}  // namespace

// Buffers rows and writes them to the descriptor on every flush; syncs to disk once a second at
// most. A failed write sets the stream's badbit and is reported by Finish().
class PartialCsv::Buffer : public std::streambuf {
  public:
    explicit Buffer(int fd) : fd_(fd) { setp(space_.data(), space_.data() + space_.size()); }

    int Error() const { return error_; }

    // Writes what is buffered, and forces it to disk.
    bool SyncToDisk() { return Drain() && ::fsync(fd_) == 0 ? true : Failed(errno); }

  protected:
    // Called when the block is full. Draining empties it, so there is room for the character that
    // did not fit.
    int overflow(int c) override {
        if (!Drain()) {
            return traits_type::eof();
        }
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        // Success must not look like eof, even when the call was made with eof and only drained.
        return traits_type::not_eof(c);
    }

    // Runs on every flush of the stream; returning -1 is what sets its badbit.
    int sync() override {
        if (!Drain()) {
            return -1;
        }
        const auto now = std::chrono::steady_clock::now();
        // Rows flushed in between are with the system but perhaps not on disk: they survive a
        // crash of the program, while a power cut can lose them.
        if (now - lastSync_ >= std::chrono::seconds(1)) {
            lastSync_ = now;
            if (::fdatasync(fd_) != 0) {
                Failed(errno);
                return -1;
            }
        }
        return 0;
    }

  private:
    bool Drain() {
        // After one failure nothing more is written. Part of the block may already be in the file,
        // and trying again would write that part twice.
        if (error_ != 0) {
            return false;
        }
        try {
            WriteAll(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
        } catch (const std::system_error& error) {
            return Failed(error.code().value());
        }
        setp(space_.data(), space_.data() + space_.size());
        return true;
    }

    bool Failed(int error) {
        // Zero means no error here, so a failure without a code is stored as EIO.
        error_ = error != 0 ? error : EIO;
        return false;
    }

    int fd_;
    int error_ = 0;
    std::vector<char> space_ = std::vector<char>(1 << 16);
    std::chrono::steady_clock::time_point lastSync_ = std::chrono::steady_clock::now();
};

PartialCsv::PartialCsv(const std::string& path, const Json& identity, const std::string& header,
                       std::uint64_t rows, bool resume)
    : path_(path) {
    const std::string partial = PartialPath(path);
    const std::string identityPath = IdentityPath(path);
    // Opened without truncating: the file may hold rows to keep, or belong to a process that is
    // still writing it.
    fd_ = ::open(partial.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        FailOn(partial, errno);
    }
    try {
        // Taken before the file is read or cut. It does not wait, and the system drops it when the
        // descriptor closes, so a crashed run leaves no lock behind.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            throw UsageError("--out: '" + partial + "' is being written by another orlimar-sim");
        }
        Contents contents = Scan(fd_, partial, header);
        // The identity as it reads back from its file, so that numbers compare alike.
        Json here = identity;
        here["header"] = header;
        here = Json::parse(here.dump());
        // A header without rows is not worth a resume and is started over, but a foreign first
        // line is never overwritten.
        if (contents.foreign || (contents.header && contents.rows > 0)) {
            if (!resume) {
                throw UsageError("--out: '" + partial +
                                 "' holds rows of an interrupted sweep: add --resume to continue "
                                 "it, or remove it");
            }
            const Json there = ReadIdentity(identityPath);
            if (there.is_null()) {
                throw UsageError("--resume: cannot tell which sweep '" + partial +
                                 "' belongs to: '" + identityPath + "' is missing or damaged");
            }
            const std::string difference =
                FirstDifference(there, here, {"version", "header", "shard", "sweep"});
            if (!difference.empty()) {
                throw UsageError("--resume: '" + partial +
                                 "' is from another sweep: " + difference);
            }
            // Comes after the identity check, so that a file from a different sweep is reported by
            // what differs.
            if (contents.foreign) {
                throw UsageError("--resume: '" + partial +
                                 "' does not start with this sweep's header");
            }
            if (contents.rows > rows) {
                throw UsageError("--resume: '" + partial + "' holds " +
                                 std::to_string(contents.rows) + " rows, more than the " +
                                 std::to_string(rows) + " of this sweep");
            }
            identity_ = there;
            keptRows_ = contents.rows;
        } else {
            // Nothing worth keeping: start afresh.
            contents = Contents{};
            identity_ = here;
            // Committed before any row is written, so rows on disk always have an identity to be
            // resumed by.
            OutputFile file(identityPath);
            file.Stream() << identity_.dump(2) << '\n';
            file.Commit();
        }
        // Cuts off a torn last line and moves to the end of the kept rows. Without the move, new
        // rows would overwrite the file from its start.
        if (::ftruncate(fd_, contents.end) != 0 ||
            ::lseek(fd_, contents.end, SEEK_SET) != contents.end) {
            FailOn(partial, errno);
        }
        buffer_ = std::make_unique<Buffer>(fd_);
        stream_ = std::make_unique<std::ostream>(buffer_.get());
        if (!contents.header) {
            *stream_ << header << '\n' << std::flush;
        }
    } catch (...) {
        ::close(fd_);
        // No destructor runs for an object whose constructor throws, so the descriptor, and the
        // lock with it, had to be given up here.
        throw;
    }
}

PartialCsv::~PartialCsv() {
    // Errors of this flush are not reported; a caller that needs to know calls Finish.
    if (stream_) {
        stream_->flush();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::ostream& PartialCsv::Stream() {
    return *stream_;
}

FileDigest PartialCsv::Digest() {
    // The digest is read from the file by its path, so buffered rows have to be there first.
    stream_->flush();
    if (!*stream_) {
        FailOn(PartialPath(path_), buffer_->Error());
    }
    return DigestFile(PartialPath(path_));
}

// The order matters: rows reach the disk before the rename, so the real name never stands for a
// file still being written, and the identity goes last, so a failure before the rename can still
// be resumed.
void PartialCsv::Finish() {
    const std::string partial = PartialPath(path_);
    stream_->flush();
    if (!*stream_ || !buffer_->SyncToDisk()) {
        FailOn(partial, buffer_->Error());
    }
    if (std::rename(partial.c_str(), path_.c_str()) != 0) {
        FailOn(path_, errno);
    }
    // The result is ignored, as the CSV is already complete under its real name.
    std::remove(IdentityPath(path_).c_str());
}

}  // namespace orlimar
