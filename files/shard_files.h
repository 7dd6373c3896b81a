#pragma once
// The shards of one sweep or census as merge reads them: each CSV with its sidecar, checked to be
// parts of the same sweep, once each, none missing, each matching the checksum its sidecar records.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runner/settings.h"
#include "store/json.h"

namespace orlimar {

struct ShardFile {
    std::string path;
    std::string kind;  // "sweep" or "basins": also the sidecar's key for the description
    Json sidecar;
    Shard shard;
};

// The parts in shard order; otherwise UsageError naming the culprit. Throws std::runtime_error
// for a part that cannot be read.
std::vector<ShardFile> CheckShardFiles(const std::vector<std::string>& paths);

// Hands each row of a part, after its header, to `row` without its line end.
void ForEachShardRow(const ShardFile& part, const std::function<void(std::string_view)>& row);

// Copies the rows of a part, everything after its header, to `out`.
void CopyShardRows(const ShardFile& part, std::ostream& out);

}  // namespace orlimar
