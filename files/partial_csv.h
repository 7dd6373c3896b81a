#pragma once
// A sweep's CSV while it is made: FILE.partial beside FILE, which survives an interruption.
//
// Rows are appended in order and handed to the kernel after each row, so a stopped, killed or
// crashed process leaves every finished row in FILE.partial; they are forced to disk at least once
// a second, so a power cut costs at most the last second or so. FILE.partial.json, written whole
// before the first row, holds the sweep's identity (version, description, shard, header). When
// the sweep is complete, Finish() puts everything on disk and renames FILE.partial to FILE, so
// FILE itself still appears whole or not at all.
//
// Resuming checks the identity against the sweep asked for, keeps the complete rows (a torn or
// garbled last line -- a crash mid-write, a power cut -- is cut off) and appends the rest. While a
// process writes FILE.partial it holds a lock on it, so two sweeps cannot write one file.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "provenance.h"
#include "sha256.h"

namespace orlimar {

class PartialCsv {
  public:
    // Starts FILE.partial for the sweep `identity` with `header` as its first line, or with
    // `resume` continues the FILE.partial there (starting afresh when there is none). Throws
    // UsageError when FILE.partial exists without `resume`, belongs to another sweep, is locked
    // by another process or holds more rows than `rows`; std::runtime_error when the files cannot
    // be written.
    PartialCsv(const std::string& path, const Json& identity, const std::string& header,
               std::uint64_t rows, bool resume);
    ~PartialCsv();

    PartialCsv(const PartialCsv&) = delete;
    PartialCsv& operator=(const PartialCsv&) = delete;

    // The complete rows found in FILE.partial (0 when started afresh).
    std::uint64_t KeptRows() const { return keptRows_; }

    // The identity as first written: its "started" is when the sweep began.
    const Json& Identity() const { return identity_; }

    // Takes whole rows, each followed by a newline; flush() after each row hands it to the kernel.
    std::ostream& Stream();

    // The digest of every row written so far, kept ones included, read back from FILE.partial.
    // Throws std::runtime_error naming the file when a write failed or it cannot be read.
    FileDigest Digest();

    // Everything on disk, then FILE.partial renamed to FILE and the identity file removed.
    // Throws std::runtime_error naming the file when a write failed.
    void Finish();

    static std::string PartialPath(const std::string& path) { return path + ".partial"; }
    static std::string IdentityPath(const std::string& path) { return path + ".partial.json"; }

  private:
    class Buffer;

    std::string path_;
    Json identity_;
    std::uint64_t keptRows_ = 0;
    int fd_ = -1;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

}  // namespace orlimar
