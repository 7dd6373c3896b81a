#pragma once
// `orlimar-sim sweep`: the model over a grid of parameters and seeds, one CSV row per run.
//
// Rows are numbered in grid order -- K1 outermost, then K2, Alpha, Beta, Growth, and the seed
// innermost -- and written in that order whatever the number of worker threads, so the bytes
// depend only on the grid. A design sweep runs the points of a design instead, in the design's
// order with the seed innermost, and its rows start with the point's number (from 1); the
// parameters the design does not set take their single value from the axes. A shard is a
// contiguous block of those rows. Each run is independent;
// a run that faults is a row with the fault's message as its status, not an abort.
//
// A run that settles -- its populations repeat an earlier step's bit for bit -- is not stepped
// to the end: only the steps that bring the cycle to the phase of the last step are taken, so the
// row is exactly what stepping every step would give. `settled` and `period` say where and how.

#include <CLI/CLI.hpp>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "design_file.h"
#include "ordered_writer.h"
#include "simulation.h"

namespace orlimar::cli {

// Declares sweep's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareSweepCommand(CLI::App& command);

// One value per axis: the design parameters.
std::array<std::vector<double>, ParamCount> DesignAxes();

struct SweepSettings {
    // The values of each parameter, in ParamTable's order; the design values by default.
    std::array<std::vector<double>, ParamCount> axes = DesignAxes();
    std::vector<double>& Axis(double ModelParams::*member) { return axes.at(ParamIndex(member)); }
    SeedRange seeds;
    std::optional<Shares> init;  // instead of seeds
    std::int64_t steps = 39001;
    unsigned jobs = 1;
    Shard shard;
    // The points to run instead of the grid, as read from --design.
    std::optional<Design> design;
    bool everyStep = false;  // no shortcut once settled: the reference for tests
};

// Sum (in cell order), largest value, and the number of cells strictly larger than both ring
// neighbours.
struct ShareSummary {
    double sum = 0.0;
    double max = 0.0;
    int peaks = 0;
};
ShareSummary Summarise(const Shares& shares);

// One run of a sweep: its grid point, how it ended, and the shares it ended with.
struct SweepRecord {
    std::optional<std::uint64_t> point;       // the design point, counted from 1; grid sweeps: none
    std::array<double, ParamCount> params{};  // in ParamTable's order
    std::optional<std::uint64_t> seed;        // none when the runs start from given shares
    std::string status;                       // "ok" or the fault's message
    std::int64_t steps = 0;                   // steps completed
    ShareSummary summary;                     // of `last`
    std::optional<Settlement> settled;        // where the run settled, if it did
    Shares last{};  // after the last completed step (the given shares when the setup faults)
};

// The most rows one sweep may have.
inline constexpr std::uint64_t MaxSweepRows = std::uint64_t{1} << 40;

// A design sets its parameters itself; the others run at one value each, as the point's number
// would not tell the rows of one point apart otherwise. `given(i)` says whether the caller set
// parameter i (ParamTable's order) besides the design. Throws UsageError naming the option.
void CheckDesignAgainstAxes(const SweepSettings& settings,
                            const std::function<bool(std::size_t)>& given);

class SweepGrid {
  public:
    // Throws UsageError when the grid has more than MaxSweepRows rows.
    explicit SweepGrid(const SweepSettings& settings);

    std::uint64_t Rows() const { return rows_; }

    // Rows [first, last) of shard K of N: the rows split into N contiguous blocks whose sizes
    // differ by at most one, the larger blocks first.
    std::pair<std::uint64_t, std::uint64_t> ShardRows(const Shard& shard) const;

    // The run of grid row `row`, or nothing when `stop` cut it short.
    std::optional<SweepRecord> Record(std::uint64_t row, RingModel& model,
                                      const std::atomic<bool>& stop) const;

  private:
    const SweepSettings& settings_;
    std::uint64_t runsPerPoint_;
    std::uint64_t rows_;
};

// The names of the CSV's columns, in order, and the header line they make; a design sweep's
// start with "point".
std::vector<std::string> SweepColumnNames(bool designPoints = false);
std::string SweepHeader(bool designPoints = false);

// A record as its CSV row, in the order of SweepColumnNames().
std::string SweepRowText(const SweepRecord& record);

// Called now and then on the calling thread with the rows done and the rows in the shard.
using SweepProgress = RowProgress;

// Which part of the shard to write: from its row `skipRows` on (the earlier ones are already
// written), with or without the header.
struct SweepPart {
    std::uint64_t skipRows = 0;
    bool header = true;
};

// Writes the header and the shard's rows to `out`, flushing it after each row. Returns false when
// `stop` was set before all rows were written (the output is then incomplete).
bool RunSweep(const SweepSettings& settings, std::ostream& out, const std::atomic<bool>& stop,
              const SweepProgress& progress, const SweepPart& part = {});

// Hands the shard's records to `consume` in row order, on the calling thread. Returns false when
// `stop` was set before all of them were handed on.
bool RunSweepRecords(const SweepSettings& settings, const std::atomic<bool>& stop,
                     const SweepProgress& progress,
                     const std::function<void(SweepRecord&&)>& consume);

}  // namespace orlimar::cli
