#pragma once
// `analyze`: sensitivity indices of a sweep -- Sobol indices of a saltelli design's runs, Morris
// elementary effects of a morris design's, PAWN indices of any sample -- with bootstrap confidence
// intervals and their convergence: a table for reading, a CSV with its record and two pictures.
//
// The sweep is read and reduced by readback/sweep_analysis.h, the indices estimated by
// sensitivity/, the pictures drawn by the chart exporter. The method comes from the design the
// sweep's sidecar records unless the request names one. The outputs are checked and opened before
// the sweep is read, and appear together or not at all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/exit_status.h"
#include "readback/sweep_analysis.h"
#include "sensitivity/sensitivity.h"

namespace orlimar {

// The values already read from text; RunAnalyze checks the rules between them.
struct AnalyzeRequest {
    // The sweep CSV, read with the sidecar that records its design; with `points`, only its name
    // in messages.
    std::string sweep;
    // The sweep's points already gathered (Python's columns), which have no record.
    std::optional<SweepPointValues> points;
    SweepValue value;
    Reduction reduction = Reduction::Mean;
    // The method and its settings; its `python` names Python's arguments in messages.
    SensitivityRequest method;
    std::uint64_t resamples = DefaultResamples;
    double confidence = DefaultConfidence;
    // None: a seed from the clock, said through the host once the input has passed every check.
    std::optional<std::uint64_t> seed;
    // Leave out the blocks holding a faulted run instead of refusing the sweep.
    bool dropFaulted = false;
    // The indices as CSV ("-": standard output, "": none), the indices' and the convergence's
    // pictures ("": none); `commandLine` starts the CSV's record.
    std::string out;
    std::string plot;
    std::string plotConvergence;
    std::vector<std::string> commandLine;
};

struct AnalyzeResult {
    int status = ExitOk;  // ExitWriteFailed when a picture could not be drawn, InterruptedStatus
    SensitivityDesign design;
    SensitivityResult indices;
    // The heading, the indices and their convergence as a table for reading.
    std::string table;
};

// Throws UsageError (one line, nothing left behind) for a bad request or a bad sweep.
AnalyzeResult RunAnalyze(const AnalyzeRequest& request, CommandHost& host);

}  // namespace orlimar
