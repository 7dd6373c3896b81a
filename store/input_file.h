#pragma once
// Opening a file that a command or the window reads. Only a regular file (links followed) is read:
// a FIFO would wait for a writer with Ctrl-C unheard, a device such as /dev/zero never ends, a
// folder has no bytes. The file is opened without waiting and checked before a byte is read, so a
// FIFO named in place of a file is refused at once.

#include <cstdint>
#include <fstream>
#include <string>

namespace orlimar {

// Opens `path` into `in` and gives "" and its size in `size`, or gives why it cannot be read
// ("it is a FIFO, not a regular file", "No such file or directory") and leaves `in` closed.
std::string OpenRegularFile(const std::string& path, std::ifstream& in,
                            std::uint64_t* size = nullptr);

}  // namespace orlimar
