/*
 * Gathers the CSVs of a sharded sweep or census for merging. CheckShardFiles reads every part's
 * sidecar through ReadPart, compares each with the first part's, and puts the parts in shard order
 * before it hashes any CSV. The two row readers then open a part's CSV again and skip its first
 * line, one handing rows over singly and the other copying them in bulk. They check neither
 * sidecar nor checksum, so they rely on CheckShardFiles having run first.
 */
#include "files/shard_files.h"

#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

#include "files/settings_json.h"
#include "files/sidecar.h"
#include "store/input_text.h"
#include "store/json.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar {

namespace {

// A part's sidecar, checked for everything merge takes from it, so that a damaged one is bad
// input naming it rather than a merged sidecar that carries the damage on.
ShardFile ReadPart(const std::string& path) {
    ShardFile part{path, {}, ReadSidecar(path), {}};
    const std::string source = SidecarPath(path);
    const Json& kind = Field(part.sidecar, "kind", source);
    // A kind that is not a string is dumped as JSON, so the message can still show it.
    const std::string shown = kind.is_string() ? kind.get<std::string>() : kind.dump();
    if (!kind.is_string() || (shown != "sweep" && shown != "basins")) {
        throw UsageError("'" + path + "' is not a sweep's or a census's CSV ('" + source +
                         "' says kind " + OneLine(shown) + ")");
    }
    part.kind = shown;
    part.shard = ShardFromDescription(Field(part.sidecar, "shard", source), source);
    // The settings returned are dropped; the calls are made for the UsageError they throw on a
    // malformed description.
    if (part.kind == "sweep") {
        SweepFromDescription(Field(part.sidecar, "sweep", source), source);
    } else {
        BasinsFromDescription(Field(part.sidecar, "basins", source), source);
    }
    for (const char* key : {"version", "header", "csv_sha256"}) {
        if (!Field(part.sidecar, key, source).is_string()) {
            throw UsageError(source + ": '" + key + "' is not text");
        }
    }
    return part;
}

}  // namespace

// Needs at least one path, since the shard count comes from the first part. The order of `paths`
// decides only which part the others are compared with and which fault is reported first.
std::vector<ShardFile> CheckShardFiles(const std::vector<std::string>& paths) {
    std::map<std::uint64_t, ShardFile> byShard;
    std::optional<ShardFile> first;
    for (const std::string& path : paths) {
        ShardFile part = ReadPart(path);
        if (!first) {
            first = part;
        }
        // The last key is the first part's kind, which is also where its description sits, so the
        // settings themselves are compared.
        const std::string difference =
            FirstDifference(first->sidecar, part.sidecar,
                            {"version", "maths", "kind", "header", first->kind.c_str()});
        if (!difference.empty()) {
            throw UsageError("'" + path + "' is from another sweep than '" + first->path + "' (" +
                             difference + ")");
        }
        if (part.shard.count != first->shard.count) {
            throw UsageError("'" + path + "' is a shard of " + std::to_string(part.shard.count) +
                             ", '" + first->path + "' of " + std::to_string(first->shard.count));
        }
        // emplace leaves an existing entry alone, so on a repeat `at` points to the earlier part
        // and the message can name both files.
        const auto [at, added] = byShard.emplace(part.shard.index, part);
        if (!added) {
            throw UsageError("'" + path + "' repeats shard " + std::to_string(part.shard.index) +
                             " of " + std::to_string(part.shard.count) + " (also '" +
                             at->second.path + "')");
        }
    }
    const std::uint64_t count = first->shard.count;
    std::vector<ShardFile> parts;
    // Shard numbers start at 1. Given shards 3 and 1 of 3, index 2 is not found and is reported
    // missing.
    for (std::uint64_t index = 1; index <= count; ++index) {
        const auto found = byShard.find(index);
        if (found == byShard.end()) {
            throw UsageError("shard " + std::to_string(index) + " of " + std::to_string(count) +
                             " is missing");
        }
        parts.push_back(found->second);
    }
    // Hashing reads every CSV in full, so it waits until the cheaper sidecar checks have passed.
    for (const ShardFile& part : parts) {
        const FileDigest digest = DigestFile(part.path);
        if (digest.sha256 != Field(part.sidecar, "csv_sha256", SidecarPath(part.path))) {
            throw UsageError("'" + part.path + "' does not match the SHA-256 in '" +
                             SidecarPath(part.path) + "'");
        }
    }
    return parts;
}

// The view given to `row` points into `line`, which the next read overwrites: a callback that
// keeps a row must copy it.
void ForEachShardRow(const ShardFile& part, const std::function<void(std::string_view)>& row) {
    std::ifstream in(part.path, std::ios::binary);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        row(line);
    }
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + part.path + "'");
    }
}

void CopyShardRows(const ShardFile& part, std::ostream& out) {
    std::ifstream in(part.path, std::ios::binary);
    std::string header;
    std::getline(in, header);
    // Sends the rest of the file byte for byte, line ends included, without splitting it into
    // rows.
    out << in.rdbuf();
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + part.path + "'");
    }
}

}  // namespace orlimar
