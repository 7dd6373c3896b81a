#pragma once
// A sweep's CSV while it is made: FILE.partial beside FILE, which survives an interruption. A
// scan's CSV, or any other made row by row, is made the same way.
//
// Rows are appended in order and handed to the kernel after each row, so a stopped, killed or
// crashed process leaves every finished row in FILE.partial. At most once a second the rows are
// forced to disk and a checkpoint goes into FILE.partial.json, the sweep's identity (version,
// description, shard, header): how many bytes and rows of FILE.partial are on disk, and their
// SHA-256. A stop by signal ends with a checkpoint of every row; a kill or power cut costs the
// rows after the last one, which a resume makes again.
//
// Resuming checks the identity against the sweep asked for, then the rows: the checkpointed
// bytes must have the recorded checksum (any change to them refuses the resume and leaves both
// files alone), and every kept row must be the sweep's row at its position (cells, parameters,
// seed, numbers). Whatever follows the checkpoint is cut off and made again. While a process
// writes FILE.partial it holds a lock on it, so two sweeps cannot write one file.
//
// The two files are this program's own: a symbolic link in their place, or a file of another user
// in a sticky folder (like /tmp), is refused, never followed or trusted. When FILE's name is too
// long for ".partial.json" to be added, the partial files' names are shortened and told apart by
// a hash of the full name. When the sweep is complete, Finish() puts everything on disk and
// renames FILE.partial to FILE, so FILE itself still appears whole or not at all.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "store/json.h"
#include "store/sha256.h"

namespace orlimar {

class PartialCsv {
  public:
    // What is wrong with a kept row (`index` counts the rows after the header from 0), or "".
    using RowCheck = std::function<std::string(std::uint64_t index, std::string_view line)>;

    // Starts FILE.partial for the work `identity` with `header` as its first line, or with
    // `resume` continues the FILE.partial there (starting afresh when there is none). A partial
    // file belongs to the work whose identity has the same values for every key, "started" aside,
    // and the same header. Messages call the work `work` ("sweep", "scan"). Throws UsageError when
    // the partial files are not this program's own, when FILE.partial exists without `resume`,
    // belongs to other work, was changed, is locked by another process or holds more rows than
    // `rows`; std::runtime_error when the files cannot be written. A refusal or failure leaves
    // files it found as they were and removes any it made.
    PartialCsv(const std::string& path, const std::string& work, const Json& identity,
               const std::string& header, std::uint64_t rows, bool resume, const RowCheck& check);
    ~PartialCsv();

    PartialCsv(const PartialCsv&) = delete;
    PartialCsv& operator=(const PartialCsv&) = delete;

    // The rows found in FILE.partial and kept (0 when started afresh).
    std::uint64_t KeptRows() const { return keptRows_; }

    // The complete rows after the last checkpoint, cut off to be made again.
    std::uint64_t RedoneRows() const { return redoneRows_; }

    // The identity as first written: its "started" is when the sweep began.
    const Json& Identity() const { return identity_; }

    // Takes whole rows, each followed by a newline; flush() after each row hands it to the kernel.
    std::ostream& Stream();

    // Everything written so far on disk and checkpointed, for a stop that is to be resumed.
    // Throws std::runtime_error naming the file when a write failed.
    void Suspend();

    // The digest of every row written so far, kept ones included, read back from FILE.partial.
    // Throws std::runtime_error naming the file when a write failed or it cannot be read.
    FileDigest Digest();

    // After a failure: when this object started FILE.partial and no row has been written into it,
    // removes it and its identity, as a failure before the first row leaves nothing to resume;
    // otherwise leaves both as they are. Never throws.
    void Abandon() noexcept;

    // Everything on disk, then FILE.partial renamed to FILE and the identity file removed; the
    // stream is closed for good (Stream() must not be used again).
    // Throws std::runtime_error naming the file when a write failed.
    void Finish();

    static std::string PartialPath(const std::string& path);
    static std::string IdentityPath(const std::string& path);

  private:
    class Buffer;

    void Checkpoint();
    [[noreturn]] void FailWrite();

    std::string path_;
    Json identity_;
    std::uint64_t keptRows_ = 0;
    std::uint64_t redoneRows_ = 0;
    bool startedHere_ = false;  // FILE.partial was made, or found holding nothing, by this object
    int fd_ = -1;
    std::string problem_;  // why a checkpoint could not be written
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

}  // namespace orlimar
