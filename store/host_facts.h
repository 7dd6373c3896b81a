#pragma once
// What a record says of where and when it was made: this build's version, the time, the host.

#include <string>

namespace orlimar {

// This build's version.
std::string ProgramVersion();

// The current time in UTC as 2026-01-31T12:00:00Z.
std::string UtcNow();

std::string HostName();

}  // namespace orlimar
