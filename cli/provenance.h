#pragma once
// Provenance: FILE.json beside every CSV that orlimar-sim writes to a file.
//
// It says what made the CSV -- program version, the full command line, the settings resolved to
// the exact numbers used, host and times -- and carries the CSV's SHA-256, so that a table can be
// traced to its command and any of its rows re-run bit for bit. Numbers are JSON numbers that
// read back to the same doubles; keys keep the order written here.
//
// A sweep's description (`DescribeSweep`) is also its identity: two CSVs with equal descriptions
// and versions hold the same rows, which is what --resume and merge rely on.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_command.h"
#include "sweep_command.h"

namespace orlimar::cli {

using Json = nlohmann::ordered_json;

// "orlimar-sim" and this build's version.
std::string ProgramVersion();

// The sidecar of a CSV: the same path with ".json" added.
std::string SidecarPath(const std::string& csvPath);

// Whether `path` names a plain file or nothing yet: what gets a sidecar. Standard output ("" or
// "-"), devices, pipes and symbolic links do not.
bool IsPlainFilePath(const std::string& path);

// The current time in UTC as 2026-01-31T12:00:00Z.
std::string UtcNow();

std::string HostName();

// What decides a sweep's rows apart from the shard: the values of each axis (and the SHA-256 of
// their text, to compare grids at a glance), the seeds or starting shares, the steps.
Json DescribeSweep(const SweepSettings& settings);

// The settings a sweep description stands for (jobs left at 1). Throws UsageError naming `source`
// when the description is malformed.
SweepSettings SweepFromDescription(const Json& description, const std::string& source);

Json DescribeShard(const Shard& shard);
Shard ShardFromDescription(const Json& description, const std::string& source);

// What decides a run's rows: parameters, seed or starting shares, steps, cadence, detail.
Json DescribeRun(const RunSettings& settings);
RunSettings RunFromDescription(const Json& description, const std::string& source);

// The common head of every sidecar: program, version, kind ("run", "sweep"), command line, host.
Json SidecarHead(const std::string& kind, const std::vector<std::string>& commandLine);

// Adds "finished" and the CSV's row count and SHA-256 (read back from the file) to `record` and
// writes it whole to SidecarPath(csvPath). Throws std::runtime_error when it cannot.
void WriteSidecar(const std::string& csvPath, Json record);

// The sidecar of `csvPath`; throws UsageError naming it when it is missing or not a sidecar.
Json ReadSidecar(const std::string& csvPath);

// The first of `keys` whose values differ between two records, in a few words ("steps: 100
// there, 200 here", "not the same grid.k1"); objects are compared part by part. "" when none does.
std::string FirstDifference(const Json& there, const Json& here,
                            std::initializer_list<const char*> keys);

// The value at `key` of a sidecar object, or UsageError naming `source` and the key.
const Json& Field(const Json& object, const std::string& key, const std::string& source);

}  // namespace orlimar::cli
