#pragma once
// How much memory a command may still take, for the estimates that refuse work that cannot fit
// before any of it is done: the least of the physical memory and what is left under the
// process's address-space and data-size limits.

#include <limits>
#include <stdexcept>
#include <string>

namespace orlimar {

struct MemoryRoom {
    double bytes = std::numeric_limits<double>::infinity();
    std::string bound;  // completes "more than the 400 MB ...": "of physical memory"
};

MemoryRoom AvailableMemory();

// "400 MB", "1.23 TB": bytes in decimal units, three significant digits.
std::string AboutBytes(double bytes);

// What a command must hold at once cannot fit in the room left: raised before any file or row is
// made. The command line says so with exit status 2, Python raises MemoryError.
class NotEnoughMemory : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// NotEnoughMemory ("basins: <what> take about 3.2 GB, more than the 250 MB left under the
// address-space limit (RLIMIT_AS); <advice>") when `bytes` exceed the room left.
void CheckMemoryFits(const std::string& command, const std::string& what, double bytes,
                     const std::string& advice);

}  // namespace orlimar
