#pragma once
// `merge`: the shards of one sweep or census, given in any order, joined into the whole.
//
// Everything is checked from the shards' sidecars before a byte is written: every part belongs
// to the same sweep or census (same version, description and header), each shard is there
// exactly once, and each CSV still has the SHA-256 its sidecar recorded. Every row is then checked
// to be the next of the whole -- a sweep's its point, parameters and seed, a census's its grid
// point -- so that parts whose records were swapped or edited together are refused, not joined out
// of order. The result -- the header once, then every shard's rows in shard order -- is byte for
// byte the sweep or census run unsharded (a census's attractors named again as one), and gets a
// sidecar of its own. Bad parts throw UsageError; the output appears whole or not at all.

#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/exit_status.h"

namespace orlimar {

struct MergeRequest {
    std::vector<std::string> parts;        // the shards' CSV files
    std::string out = "-";                 // a file, or "-" for standard output
    std::vector<std::string> commandLine;  // for the sidecar
};

struct MergeResult {
    int status = ExitOk;  // ExitOk or InterruptedStatus
};

MergeResult MergeShards(const MergeRequest& request, CommandHost& host);

}  // namespace orlimar
