/*
 * Supplies version, UTC time and host name as strings, keeping no state between calls.
 */
#include "store/host_facts.h"

#include <unistd.h>

#include <chrono>
#include <ctime>

namespace orlimar {

std::string ProgramVersion() {
    return ORLIMAR_VERSION;
}

std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string HostName() {
    // Zero-filled with one byte held back, so a name cut to fit still ends in a null.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return name;
}

}  // namespace orlimar
