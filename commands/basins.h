#pragma once
// `basins`: an attractor census (runner/basins.h) over a grid of parameters, its rows as CSV
// through the output seam -- into FILE.partial and then FILE, resumable; to standard output; or
// nowhere -- with a picture of it drawn by the chart exporter: the fractions along one varying
// parameter, how many attractors coexist over two. A caller that keeps the points itself (Python)
// gets them instead of a CSV.
//
// Bad input throws UsageError before any file exists. Through the host the command says what a
// resume kept and how it stopped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/exit_status.h"
#include "runner/basins.h"

namespace orlimar {

struct BasinsRequest {
    BasinsSettings settings;

    // Where the CSV goes: a file, "-" for standard output, "" for nowhere.
    std::string out = "-";
    // Continue the rows an interrupted census left in FILE.partial (needs a plain file).
    bool resume = false;
    std::string plot;                      // FILE.png or FILE.svg; "" none
    std::vector<std::string> commandLine;  // for the sidecar
    bool python = false;  // messages name Python's arguments (seed), not options (--seed)

    // Where the points go instead of a CSV (`out` must be "" and no picture asked for): each in
    // grid order, its classes named, on the calling thread. `bytesPerRow` is what the caller
    // keeps of each of their rows, weighed with the rest before the census starts.
    std::function<void(const BasinPoint&)> points;
    std::uint64_t bytesPerRow = 0;
};

struct BasinsResult {
    int status = ExitOk;  // or InterruptedStatus
};

// The rules between a request's values: the grid's and the starts' limits, what a picture can
// show and its name, and what needs a plain --out file; throws UsageError. Then what the census
// holds at once -- the ends of a point's starts until the point is classed, each thread's stack
// and the runs it makes ahead, and a row a point that the caller keeps -- weighed against the
// memory left; throws NotEnoughMemory (store/memory_room.h), naming the starts, the rows, the
// threads, the bytes and the limit.
void CheckBasinsRequest(const BasinsRequest& request);

// Checks the request, runs the census and writes (see above).
BasinsResult MakeCensus(const BasinsRequest& request, CommandHost& host);

}  // namespace orlimar
