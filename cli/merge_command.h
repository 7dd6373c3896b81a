#pragma once
// `orlimar-sim merge PART... --out FILE`: the shards of one sweep, given in any order, joined
// into the whole sweep.
//
// Everything is checked from the shards' sidecars before a byte is written: every part belongs
// to the same sweep (same version, description and header), each shard of the sweep is there
// exactly once, and each CSV still has the SHA-256 its sidecar recorded. The result -- the header
// once, then every shard's rows in shard order -- is byte for byte the sweep run unsharded, and
// gets a sidecar of its own.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

CommandEntry DeclareMergeCommand(CLI::App& command);

}  // namespace orlimar::cli
