/*
 * Turns a row number into a run and the run's end into a record, by arithmetic alone, so workers
 * can take rows in any order without sharing progress. A row divided by the runs per point gives
 * the point, and the remainder gives the seed. Key and Job both rest on that split, and Finish
 * labels the outcome through Key. The grid keeps only a reference to its settings, which must
 * outlive it unchanged.
 */
#include "runner/sweep.h"

#include <algorithm>

#include "store/input_text.h"

namespace orlimar {

// One value each makes the default grid a single point, so the seeds alone set its number of rows.
std::array<std::vector<double>, ParamCount> DesignAxes() {
    std::array<std::vector<double>, ParamCount> axes;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        axes[i] = {ParamTable[i].Design};
    }
    return axes;
}

// A seed count of 0 means 2^64 and is refused along with counts above the limit. Once tooMany is
// set it stays set and no further product is formed, so an overflowed rows_ is never used. An axis
// without values gives a sweep of 0 rows.
SweepGrid::SweepGrid(const SweepSettings& settings) : settings_(settings) {
    runsPerPoint_ = settings.init ? 1 : settings.seeds.Count();
    bool tooMany = runsPerPoint_ == 0 || runsPerPoint_ > MaxSweepRows;
    rows_ = runsPerPoint_;
    const auto multiply = [&](std::uint64_t count) {
        tooMany = tooMany || __builtin_mul_overflow(rows_, count, &rows_) || rows_ > MaxSweepRows;
    };
    if (settings.design) {
        multiply(settings.design->Points());
    } else {
        for (const auto& axis : settings.axes) {
            multiply(axis.size());
        }
    }
    if (tooMany) {
        throw UsageError("sweep: more than " + std::to_string(MaxSweepRows) +
                         " runs; narrow the grid or the seeds");
    }
}

// The first `extra` shards get one row more. For example, 10 rows in 3 shards give base 3 and
// extra 1, so the starts are 0, 4, 7 and 10. With more shards than rows the last ones are empty.
// The count must not be 0, and the index runs from 1 to the count.
std::pair<std::uint64_t, std::uint64_t> SweepGrid::ShardRows(const Shard& shard) const {
    const std::uint64_t base = rows_ / shard.count;
    const std::uint64_t extra = rows_ % shard.count;
    const auto start = [&](std::uint64_t k) { return k * base + std::min(k, extra); };
    return {start(shard.index - 1), start(shard.index)};
}

SweepRecord SweepGrid::Key(std::uint64_t row) const {
    const std::uint64_t point = row / runsPerPoint_;
    SweepRecord record;
    // The point is read as a number whose digits are the axis indices, last axis fastest. With 4
    // seeds, 2 values on the first axis and 3 on the last, row 17 is point 4, seed offset 1: the
    // last axis takes index 4 % 3 = 1, and the first takes index 1.
    std::uint64_t rest = point;
    for (std::size_t axis = record.params.size(); axis-- > 0;) {
        const auto& axisValues = settings_.axes[axis];
        record.params[axis] = axisValues[rest % axisValues.size()];
        rest /= axisValues.size();
    }
    const std::optional<Design>& design = settings_.design;
    if (design) {
        record.point = point + 1;
        // Overwrites what the axes gave for the design's own parameters; the others keep their
        // axis value, which is the same for every point when the axis has one value.
        for (std::size_t column = 0; column < design->parameters.size(); ++column) {
            record.params[design->parameters[column]] = design->At(point, column);
        }
    }
    if (!settings_.init) {
        record.seed = settings_.seeds.first + row % runsPerPoint_;
    }
    return record;
}

RunJob SweepGrid::Job(std::uint64_t row) const {
    RunJob job;
    job.params = ParamsFromValues(Key(row).params);
    job.start.shares = settings_.init;
    // Harmless when shares are given, as StartPopulation then ignores the seed.
    job.start.seed = settings_.seeds.first + row % runsPerPoint_;
    job.steps = settings_.steps;
    job.periodTolerance = settings_.periodTolerance;
    job.everyStep = settings_.everyStep;
    return job;
}

std::optional<SweepRecord> SweepGrid::Finish(std::uint64_t row, RunEnd&& end, RingModel& model,
                                             const std::atomic<bool>& stop) const {
    SweepRecord record = Key(row);
    if (end.settled && !settings_.everyStep) {
        // The state after the last step is the cycle's state a whole number of periods
        // earlier. Those steps have all been taken once without a fault, so they cannot
        // fault now.
        const std::int64_t left = (settings_.steps - end.stepsDone) % end.settled->period;
        const auto keepGoing = [](std::int64_t) { return true; };
        if (RunSteps(model, left, false, stop, keepGoing).interrupted) {
            return std::nullopt;
        }
        end.stepsDone = settings_.steps;
        end.state = model.Populations();
    }
    // Once stop is set even a completed run is dropped, so no row is made from a run that may have
    // been cut short.
    if (stop.load()) {
        return std::nullopt;
    }
    record.status = end.fault ? end.fault->message : "ok";
    record.steps = end.stepsDone;
    record.last = end.state;
    record.summary = Summarise(record.last);
    record.settled = end.settled;
    record.visiblePeriod = end.visiblePeriod;
    return record;
}

std::optional<SweepRecord> SweepGrid::Record(std::uint64_t row, RingModel& model,
                                             const std::atomic<bool>& stop) const {
    std::optional<RunEnd> end = StepToEnd(Job(row), model, stop);
    if (!end) {
        return std::nullopt;
    }
    return Finish(row, std::move(*end), model, stop);
}

// The settings must hold a design, which is dereferenced unchecked.
void CheckDesignAgainstAxes(const SweepSettings& settings,
                            const std::function<bool(std::size_t)>& given,
                            const std::function<std::string(std::size_t)>& name) {
    const Design& design = *settings.design;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string option = name(i);
        const bool inDesign = std::find(design.parameters.begin(), design.parameters.end(), i) !=
                              design.parameters.end();
        if (inDesign && given(i)) {
            throw UsageError(option + ": the design already sets " +
                             std::string(ParamTable[i].Key) + "; give it in one place");
        }
        // The row count of a design sweep leaves the axes out, so Key would cycle a longer axis
        // along with the points instead of combining its values with each of them.
        if (!inDesign && settings.axes[i].size() > 1) {
            throw UsageError(option + ": a design sweep takes one value for " +
                             std::string(ParamTable[i].Key) + "; vary it in the design instead");
        }
    }
}

ShareSummary Summarise(const Shares& shares) {
    ShareSummary summary;
    summary.max = shares[0];
    for (std::size_t i = 0; i < shares.size(); ++i) {
        summary.sum = summary.sum + shares[i];
        summary.max = std::max(summary.max, shares[i]);
    }
    // The floor needs the final maximum, hence the second pass.
    const double floor = ClusterFloor * summary.max;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        // Adding the size before subtracting 1 keeps the unsigned index from wrapping: the left
        // neighbour of cell 0 is the last cell. Equal neighbours make no peak, so uniform shares
        // have none.
        const double left = shares[(i + shares.size() - 1) % shares.size()];
        const double right = shares[(i + 1) % shares.size()];
        if (shares[i] > left && shares[i] > right) {
            ++summary.peaks;
            // With a maximum of 0.5 the floor is 0.0005, so a peak of 0.0004 counts as a peak but
            // not as a cluster.
            summary.clusters += summary.max > 0.0 && shares[i] >= floor ? 1 : 0;
        }
    }
    return summary;
}

bool RunSweepRecords(const SweepSettings& settings, const std::atomic<bool>& stop,
                     const SweepProgress& progress,
                     const std::function<void(SweepRecord&&)>& consume) {
    const SweepGrid grid(settings);
    const auto [first, end] = grid.ShardRows(settings.shard);
    return DeliverSweepRows<SweepRecord>(
        grid, first, end, settings.jobs, stop,
        [](SweepRecord&& record) { return std::move(record); }, consume, progress);
}

}  // namespace orlimar
