#pragma once
// `run`: one run of the model (runner/run.h), its rows written as CSV while it goes, with its
// sidecar and, when asked, the population chart and the movie; or its rows handed to the caller.
//
// The command says through the host what the user is to know, in this order: the seed drawn from
// the clock, where the run settled and the stability of its cycle, the Lyapunov exponent,
// "stopped", a picture that could not be drawn, the step that faulted. Bad input throws UsageError
// before any file exists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/exit_status.h"
#include "dynamics/stability.h"
#include "runner/run.h"

namespace orlimar {

struct RunRequest {
    // What to run (with the perturbations in any order). settings.start holds a seed only when one
    // was given (seedGiven) and shares only when given as values; without either the run starts
    // from `init` or a clock seed.
    RunSettings settings;
    bool seedGiven = false;
    // An --init argument read by the command: "uniform", "-" (standard input) or a file; "" none.
    std::string init;

    // Where the CSV goes: a file, "-" for standard output, "" for nowhere.
    std::string out = "-";
    std::string chart;  // FILE.png or FILE.svg; "" none
    std::string movie;  // FILE.gif; "" none (settings.frameEvery then is ignored)
    int fps = DefaultMovieFps;
    // The largest Lyapunov exponent from the run's last state: this many steps turn the tangent
    // vector, as many more are averaged (dynamics/stability.h); 0: none.
    std::int64_t lyapunovSteps = 0;
    std::vector<std::string> commandLine;  // for the sidecar

    // Also given every row, in step order (the rows Python returns); may be null.
    RunRowSink* rows = nullptr;
};

struct RunResult {
    int status = ExitOk;  // ExitOk, ExitFault, ExitWriteFailed or InterruptedStatus
    RunOutcome outcome;
    std::optional<std::uint64_t> seed;         // the seed the run started from, unless from shares
    std::optional<CycleStability> stability;   // of the cycle a settled run ends on
    std::optional<LyapunovEstimate> lyapunov;  // when asked for and the run ended normally
};

// The rules of a request that no single option has: the perturbations' cells, steps and values, a
// movie's frames, the pictures' names and
// that no two outputs are one file. Throws UsageError.
void CheckRunRequest(const RunRequest& request);

// Checks the request, reads --init, runs and writes (see above).
RunResult MakeRun(const RunRequest& request, CommandHost& host);

}  // namespace orlimar
