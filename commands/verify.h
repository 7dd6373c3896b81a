#pragma once
// verify: re-runs rows of a run's, sweep's, scan's or census's CSV from the settings its sidecar
// recorded and checks them bit for bit. `orlimar-sim verify` and `orlimar.verify` both call
// RunVerify and show its message as it is.
//
// `rows` rows are chosen at random (all of them when none is asked for); every chosen row must
// come out byte for byte as the file has it, and the file must still have the SHA-256 its sidecar
// recorded. A run is deterministic from its start, so a run's rows are re-run in one pass up to
// the last row chosen.
//
// A scan's or a census's rows come in points (a value's states, a grid point's classes): each
// point holding a chosen row is run again whole and all its rows compared. The points are found
// by reading every row of the file as the command's resume does; a row that reading refuses is
// reported after its point was re-run, so that a changed number is named by its column. A
// continued scan is re-run as a chain from its first value up to the last point chosen, and a
// refined scan's boundaries are bisected again from the file's rows, all of them. A census's
// attractor numbers continue from point to point: they are numbered again from all the rows, and
// the first that differs is reported whichever rows were chosen.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/command_host.h"

namespace orlimar {

struct VerifyRequest {
    std::string file;                   // the CSV; its sidecar is FILE.json
    std::optional<std::uint64_t> rows;  // rows to re-run, at least 1; none: every row
    unsigned jobs = 1;                  // worker threads for a sweep, a scan or a census
};

enum class VerifyVerdict {
    Match,       // every row re-run matches and the file has its recorded SHA-256
    Mismatch,    // the first thing found that does not match
    Unreadable,  // the file, its sidecar or a file beside it cannot be read, or the request is bad
    Stopped,     // the host asked to stop before the verdict was known
};

struct VerifyResult {
    VerifyVerdict verdict = VerifyVerdict::Stopped;

    // The verdict on one line, what orlimar-sim prints: "FILE: 3 of 40 rows re-run, all match",
    // "FILE: row 5 does not match: p23 is ... in the file, ... re-run", the reason a file cannot
    // be read; "stopped".
    std::string message;

    // Where a mismatch lies when it names a line of a file: the file (the CSV or a scan's
    // boundaries), the line (0 the header, 1 the first row) and the column ("" for the line as
    // a whole). No line for a mismatch of the file as a whole (its row count, its SHA-256).
    std::string file;
    std::optional<std::uint64_t> line;
    std::string column;

    std::uint64_t fileRows = 0;  // the CSV's rows after its header, once it was read
    std::uint64_t rerun = 0;     // the rows re-run and compared, for a match

    // orlimar-sim's exit status: ExitOk, ExitWriteFailed (a mismatch), ExitUsage, or
    // InterruptedStatus.
    int Status() const;
};

// Checks the request, reads the file and its sidecar and re-runs the rows, polling the host's stop
// request. Throws only what no verdict covers (memory, threads that cannot start).
VerifyResult RunVerify(const VerifyRequest& request, CommandHost& host);

}  // namespace orlimar
