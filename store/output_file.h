#pragma once
// An output file that appears whole or not at all, and says so when it cannot.
//
// Every program output goes through OutputFile: the runner's CSV and chart, the window's saves,
// and any file a later command adds. Use it like this:
//
//     OutputFile file(path);        // checks everything the final replace needs; throws at once
//     file.Stream() << ...;         // or file.Write(bytes)
//     file.Commit();                // throws OutputFileError naming the OS reason
//
// or, for several outputs of one run, CommitTogether({&csv, &chart}).
//
// What a path gets:
// - A file name: the content goes to a temporary file in the target's folder; Commit() writes out
//   the buffer, syncs, closes and only then renames it over the target. Any failure (a full disk,
//   a quota, an I/O error at close) removes the temporary and leaves the target as it was. Like an
//   editor's save, a replace gives the path a new file: other hard links keep the old content.
//   The replaced file's permission bits are kept, and its owner and group when running as root
//   (the set-id bits are dropped).
// - A symbolic link is followed and its target replaced; the link stays. A link is followed only
//   where the kernel's fs.protected_symlinks rule would follow it: in a world-writable sticky
//   folder (like /tmp) only a link owned by the caller or by the folder's owner.
// - /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name a descriptor, which is written
//   into as the shell would (appending when it was opened with >>). A device, pipe or socket
//   path is written directly. Neither can be replaced whole: bytes written before a failure stay.
//
// The constructor refuses up front what the replace would refuse at the end: a missing or
// unwritable folder, a folder or non-file in the way, a file another user owns in a sticky
// folder, a descriptor not open for writing. Temporary names are shortened to fit the file
// system's name limit, so any target name that fits can be written.
//
// Until Commit() succeeds, and whenever it is not reached (an error, an interruption, an
// exception), the destructor removes the temporary file. Not thread-safe; one writer per file.

#include <initializer_list>
#include <iterator>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlimar {

// A failure to prepare or write an output file. what() is "cannot write 'PATH': REASON".
class OutputFileError : public std::runtime_error {
  public:
    OutputFileError(const std::string& path, const std::string& reason);
    // Why, in the words of the operating system ("No space left on device") or of the check that
    // refused the path.
    const std::string& Reason() const { return reason_; }

  private:
    std::string reason_;
};

// The folder a path names a file in ("." for a bare name).
std::string FolderOf(const std::string& path);

class OutputFile {
  public:
    // Throws OutputFileError when `path` cannot be written or replaced; creates nothing then.
    explicit OutputFile(std::string path);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& Stream();
    void Write(std::string_view bytes) { Stream().write(bytes.data(), std::ssize(bytes)); }

    // Finish() then Publish().
    void Commit();

    // Everything but the rename: writes out the buffer, syncs and closes. Throws OutputFileError
    // (and removes the temporary file) on any failure. A descriptor or device is done after this.
    void Finish();

    // Renames the finished temporary file over the target. Throws OutputFileError on failure.
    void Publish();

    // Removes the temporary file now; the target is not touched.
    void Discard();

    // The path as given, for messages.
    const std::string& Path() const { return path_; }

  private:
    class Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

// Commits several outputs of one piece of work as far as the file system allows all or none: every
// file is finished (written, synced, closed) before any is renamed into place, so a full disk or
// any other write failure leaves every target as it was. Throws the first failure's
// OutputFileError; the other temporaries are removed then. Null entries are skipped.
void CommitTogether(std::span<OutputFile* const> files);
inline void CommitTogether(std::initializer_list<OutputFile*> files) {
    CommitTogether(std::span<OutputFile* const>(files.begin(), files.size()));
}

// Removes the temporary files of `path` that a killed writer left behind: files of this user, named
// as OutputFile names its temporaries for `path`, whose process no longer runs. Links and other
// users' files are left alone. Call it where no other process can be writing `path` (under a lock
// that every writer of it holds). Returns how many were removed; errors are not reported.
int RemoveLeftTemporaries(const std::string& path);

}  // namespace orlimar
