#include "store/memory_room.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace orlimar {

std::string AboutBytes(double bytes) {
    static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    while (bytes >= 999.5 && unit + 1 < std::size(kUnits)) {
        bytes /= 1000.0;
        ++unit;
    }
    const int decimals = unit == 0 || bytes >= 99.95 ? 0 : bytes >= 9.995 ? 1 : 2;
    char text[64];
    const auto written =
        std::to_chars(std::begin(text), std::end(text), bytes, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr) + " " + kUnits[unit];
}

// The least of the physical memory and, for each of the address-space and data-size limits that
// is set, what this process has left under it.
MemoryRoom AvailableMemory() {
    MemoryRoom room;
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const long physicalPages = sysconf(_SC_PHYS_PAGES);
    if (pageSize > 0 && physicalPages > 0) {
        room = {static_cast<double>(physicalPages) * static_cast<double>(pageSize),
                "of physical memory"};
    }
    // /proc/self/statm: the address space and the data and stack mappings in use, in pages. When
    // it cannot be read, the whole limit is taken as left.
    double addressSpace = 0.0;
    double data = 0.0;
    if (std::ifstream statm("/proc/self/statm"); statm && pageSize > 0) {
        double size = 0.0;
        double resident = 0.0;
        double shared = 0.0;
        double text = 0.0;
        double library = 0.0;
        if (statm >> size >> resident >> shared >> text >> library >> data) {
            addressSpace = size * static_cast<double>(pageSize);
            data *= static_cast<double>(pageSize);
        } else {
            data = 0.0;
        }
    }
    const auto limit = [&room](int resource, double used, const char* bound) {
        rlimit value{};
        if (getrlimit(resource, &value) != 0 || value.rlim_cur == RLIM_INFINITY) {
            return;
        }
        const double left = std::max(0.0, static_cast<double>(value.rlim_cur) - used);
        if (left < room.bytes) {
            room = {left, bound};
        }
    };
    limit(RLIMIT_AS, addressSpace, "left under the address-space limit (RLIMIT_AS)");
    limit(RLIMIT_DATA, data, "left under the data-size limit (RLIMIT_DATA)");
    return room;
}

void CheckMemoryFits(const std::string& command, const std::string& what, double bytes,
                     const std::string& advice) {
    const MemoryRoom room = AvailableMemory();
    if (bytes > room.bytes) {
        throw NotEnoughMemory(command + ": " + what + " take about " + AboutBytes(bytes) +
                              ", more than the " + AboutBytes(room.bytes) + " " + room.bound +
                              "; " + advice);
    }
}

}  // namespace orlimar
