#pragma once
// `design`: a sampling design over the parameters given ranges, as the design CSV that `sweep
// --design` runs, with the record of how it was made; or only its points, for a caller that takes
// them as they are (Python).

#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/exit_status.h"
#include "runner/designs.h"

namespace orlimar {

struct DesignCommandRequest {
    // The method, ranges and settings; a random method without a seed gets one from the clock,
    // said through the host.
    DesignRequest design;
    // The CSV: a file, "-" for standard output, "" for none. `commandLine` starts its record.
    std::string out;
    std::vector<std::string> commandLine;
};

struct DesignCommandResult {
    int status = ExitOk;
    Design design;
};

// Throws UsageError (one line, nothing left behind) for a bad request, before any file is opened
// or a seed drawn.
DesignCommandResult RunDesign(const DesignCommandRequest& request, CommandHost& host);

}  // namespace orlimar
