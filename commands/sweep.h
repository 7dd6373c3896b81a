#pragma once
// `sweep`: the model over a grid of parameters and seeds, or over the points of a design
// (runner/sweep.h), one CSV row per run, each row also handed to the caller as it is written if
// asked; or the records handed to the caller instead.
//
// A sweep into a plain file is resumable: its rows go to FILE.partial as they are made, and a stop
// leaves them there to be continued with `resume`. The command notes through the host what a
// resume kept, where a stopped sweep's rows are and a design record that no longer matches; the
// progress is the rows done. Bad input throws UsageError before any file exists.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/exit_status.h"
#include "runner/sweep.h"

namespace orlimar {

struct SweepRequest {
    // What to run: settings.init and settings.design may be given as values, or read by the
    // command from the files below.
    SweepSettings settings;
    std::string init;    // an --init argument: "uniform", "-" (standard input) or a file; "" none
    std::string design;  // a design file and its record; "" none
    // Which parameters were given besides a design: those the design sets must not be.
    std::array<bool, ParamCount> axesGiven{};
    bool python = false;  // messages name Python's arguments (k1), not options (--k1)

    // Where the CSV goes: a file (resumable), "-" for standard output.
    std::string out = "-";
    bool resume = false;                   // continue the rows in FILE.partial
    std::vector<std::string> commandLine;  // for the sidecar

    // Instead of a CSV: each record, in row order, on the calling thread.
    std::function<void(SweepRecord&&)> records;
    // Beside the CSV: each row's text, without its line end, once it has been written -- in row
    // order, on the calling thread, the next row waiting until it returns (so it must not wait
    // itself). Rows that a resume kept are not handed on again.
    std::function<void(const std::string& row)> rowWritten;
};

struct SweepResult {
    int status = ExitOk;  // ExitOk or InterruptedStatus
};

// The rows a request with its inputs given as values runs, its rules checked (a design's
// parameters not also axes, a grid that is not too large). Throws UsageError.
std::uint64_t SweepRows(const SweepRequest& request);

// Reads the request's files, checks it, runs and writes (see above).
SweepResult MakeSweep(const SweepRequest& request, CommandHost& host);

}  // namespace orlimar
