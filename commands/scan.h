#pragma once
// `scan`: the model along one parameter, every value's attractor taken exactly (runner/scan.h).
// The rows go as CSV through the output seam -- into FILE.partial and then FILE, resumable; to
// standard output; or nowhere -- with the boundaries between regimes refined on request
// (FILE.boundaries.csv) and the orbit diagram drawn by the chart exporter. A caller that keeps the
// points itself (Python) gets them instead of a CSV.
//
// Bad input throws UsageError before any file exists. Through the host the command says, in this
// order: that --jobs has no effect on a continued scan, what a resume kept, and how it stopped.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/exit_status.h"
#include "runner/scan.h"

namespace orlimar {

// The column the orbit diagram draws up unless told.
inline constexpr const char* DefaultScanY = "max";

struct ScanRequest {
    // What to scan. settings.start is where the runs start unless `init` is given.
    ScanSettings settings;
    // An --init argument read by the command: "uniform", "-" (standard input) or a file; "" none.
    std::string init;
    // Whether the number of jobs was asked for, not left to the default.
    bool jobsGiven = false;

    // Where the CSV goes: a file, "-" for standard output, "" for nowhere.
    std::string out = "-";
    // Continue the rows an interrupted scan left in FILE.partial (needs a plain file).
    bool resume = false;
    // Bisect the changes of regime to this width relative to the value; the boundaries go beside
    // `out` (a plain file).
    std::optional<double> refine;
    // The orbit diagram, FILE.png or FILE.svg; "" none. `y` is the column it draws up
    // (DefaultScanY unless given), `exactPeriods` whether it colours settled runs by the exact
    // period rather than the visible one (the visible one unless given); either given without a
    // diagram is refused.
    std::string plot;
    std::optional<std::string> y;
    std::optional<bool> exactPeriods;
    std::vector<std::string> commandLine;  // for the sidecar

    // Where the points go instead of a CSV (`out` must be "" and no refine or diagram asked for):
    // each in walk order, on the calling thread.
    std::function<void(ScanPoint&&)> points;
};

struct ScanResult {
    int status = ExitOk;  // or InterruptedStatus
};

// The rules between a request's values: what needs a plain --out file or a diagram, the
// diagram's column and name, and that it is none of the other outputs. Throws UsageError.
void CheckScanRequest(const ScanRequest& request);

// Checks the request, reads --init, runs, refines and writes (see above).
ScanResult MakeScan(const ScanRequest& request, CommandHost& host);

}  // namespace orlimar
