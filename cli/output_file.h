#pragma once
// An output file that appears whole or not at all.
//
// The text goes to a temporary file in the target's folder (so the final rename stays within one
// file system and is atomic); Commit() flushes, closes and renames it into place. Until then, and
// whenever Commit() is not reached (an error, an interruption, an exception), the destructor
// removes the temporary file and the target is left as it was. Opening reports an unwritable
// target at once, before any work is done. A symbolic link is followed: its target is replaced,
// the link stays. A device, pipe or socket (/dev/stdout, a FIFO) is written directly, as there is
// nothing to replace whole.

#include <fstream>
#include <string>

namespace orlimar::cli {

class OutputFile {
  public:
    // Creates the temporary file beside `path`; throws std::runtime_error naming the path when
    // that folder cannot take it.
    explicit OutputFile(std::string path);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& Stream() { return stream_; }

    // Moves the finished text into place; throws std::runtime_error when writing or renaming
    // failed (the temporary file is removed then).
    void Commit();

    // Removes the temporary file now; the target is not touched.
    void Discard();

    const std::string& Path() const { return path_; }

  private:
    std::string path_;    // as the user gave it, for messages
    std::string target_;  // the file it names, links followed
    std::string tempPath_;
    bool direct_ = false;
    std::ofstream stream_;
    bool pending_ = false;
};

// Throws std::runtime_error naming `path` when a file could not be created at `path` (its folder
// is missing or not writable). Creates nothing.
void CheckWritable(const std::string& path);

}  // namespace orlimar::cli
