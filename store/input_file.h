#pragma once
// Opening a file that a command or the window reads. Only a regular file (links followed) is read:
// a FIFO would wait for a writer with Ctrl-C unheard, a device such as /dev/zero never ends, a
// folder has no bytes. The file is opened without waiting and checked before a byte is read, so a
// FIFO named in place of a file is refused at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <string>

namespace orlimar {

// Opens `path` into `in` and gives "" and its size in `size`, or gives why it cannot be read
// ("it is a FIFO, not a regular file", "No such file or directory") and leaves `in` closed.
std::string OpenRegularFile(const std::string& path, std::ifstream& in,
                            std::uint64_t* size = nullptr);

// Thrown by a read that saw the stop request while it waited.
class InputStopped : public std::exception {
  public:
    const char* what() const noexcept override { return "stopped"; }
};

// Everything the open descriptor `fd` holds, at most `limit` + 1 bytes (so that a caller can tell
// a text that is too long), for inputs that may keep a reader waiting -- a FIFO without a writer
// yet, a pipe or a terminal whose writer is slow -- and that are read after the command took over
// the stop signals: never blocked longer than a tenth of a second at a time, it throws
// InputStopped once `stop` is set. A failed read gives its errno in `error` (0: none) and the
// bytes before it.
std::string ReadWatchingStops(int fd, std::size_t limit, const std::atomic<bool>& stop, int& error);

// The same read of the file at `path`, opened without waiting for a FIFO's writer; a failed open
// gives its errno in `error` too.
std::string ReadWatchingStops(const std::string& path, std::size_t limit,
                              const std::atomic<bool>& stop, int& error);

}  // namespace orlimar
