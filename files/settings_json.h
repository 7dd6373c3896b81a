#pragma once
// Settings as records hold them: a sweep's, scan's and run's description in a sidecar, and the
// settings read back from one. Numbers are JSON numbers that read back to the same doubles; keys
// keep the order written here.
//
// A sweep's description (`DescribeSweep`) is also its identity: two CSVs with equal descriptions
// and versions hold the same rows, which is what --resume and merge rely on.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/basins.h"
#include "runner/run.h"
#include "runner/scan.h"
#include "runner/sweep.h"
#include "store/json.h"

namespace orlimar {

// What decides a sweep's rows apart from the shard: the values of each axis (and the SHA-256 of
// their text, to compare grids at a glance), the seeds or starting shares, the steps.
Json DescribeSweep(const SweepSettings& settings);

// The settings a sweep description stands for (jobs left at 1). Throws UsageError naming `source`
// when the description is malformed.
SweepSettings SweepFromDescription(const Json& description, const std::string& source);

// How a design was made (see DesignRecipe): "method", "ranges" ({"k1": [A, B], ...} in column
// order), "n", and the method's "levels" (morris), "skip" and "seed" (sobol, saltelli; a null seed
// is an unscrambled sequence), "seed" (lhs, random, morris) and "second_order" (saltelli).
Json DescribeRecipe(const DesignRecipe& recipe, const std::vector<std::size_t>& parameters);

// The recipe a description stands for, for a design whose columns set `parameters` (its ranges
// must name exactly those). Throws UsageError naming `source` when the description is malformed.
DesignRecipe RecipeFromDescription(const Json& description,
                                   const std::vector<std::size_t>& parameters,
                                   const std::string& source);

// The recipe recorded beside the design file `path` by `orlimar-sim design` (its sidecar, kind
// "design"), or none when there is no sidecar or it describes other bytes than the file's (the
// design was edited since; `warn` is told why). Throws UsageError naming the sidecar when it is
// unreadable or malformed.
std::optional<DesignRecipe> LoadDesignRecipe(const std::string& path, const Design& design,
                                             const std::function<void(const std::string&)>& warn);

// What decides a census's rows apart from the shard: the grid (and its text's SHA-256), the
// seeds, the steps and the visible period's tolerance; its identity, as a sweep's description is.
Json DescribeBasins(const BasinsSettings& settings);

// The SHA-256 a sweep's or a census's description records of its grid ("grid_sha256").
std::string GridSha256(const std::array<std::vector<double>, ParamCount>& axes);
BasinsSettings BasinsFromDescription(const Json& description, const std::string& source);

Json DescribeShard(const Shard& shard);
Shard ShardFromDescription(const Json& description, const std::string& source);

// What decides a scan's rows: the scanned parameter and its values, the other parameters, the
// seed or starting shares, steps and tail, the Lyapunov exponents' steps ("lyapunov_steps"; a
// record without it means DefaultScanLyapunovSteps), and for a continued scan its direction and
// first value.
Json DescribeScan(const ScanSettings& settings);
// The settings a scan description stands for (jobs left at 1). Throws UsageError naming `source`
// when the description is malformed.
ScanSettings ScanFromDescription(const Json& description, const std::string& source);

// What decides a run's rows: parameters, seed or starting shares, steps, cadence, detail.
Json DescribeRun(const RunSettings& settings);
RunSettings RunFromDescription(const Json& description, const std::string& source);

}  // namespace orlimar
