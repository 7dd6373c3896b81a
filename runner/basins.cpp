/*
 * Runs a census over a parameter grid: seeded starts at each point, their ends sorted into
 * classes, the classes numbered from point to point. RunBasins turns a flat run number into a
 * point and a seed, gathers ends in run order until a point has all its starts, then calls
 * ClassesOf, the optional assessment and AttractorNames::Name before handing the point on. Within
 * a point, cycles are compared by bits, which works because SettledEnd picks one representative
 * whatever phase a run stopped at; between points AttractorDistance decides. Naming depends on
 * grid order, since Name reads the parent's classes kept from earlier calls.
 */
#include "runner/basins.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

#include "model/correct_maths.h"
#include "model/settle_detector.h"
#include "runner/run_delivery.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

// Exact form of a state for ordering and map keys. Unlike comparison of doubles, it tells 0.0 from
// -0.0 and lets a NaN equal itself, so std::map gets a proper ordering.
std::array<std::uint64_t, CellCount> Bits(const Shares& state) {
    std::array<std::uint64_t, CellCount> bits{};
    for (std::size_t i = 0; i < state.size(); ++i) {
        bits[i] = std::bit_cast<std::uint64_t>(state[i]);
    }
    return bits;
}

double Largest(const Shares& state) {
    double largest = state[0];
    for (const double share : state) {
        largest = std::max(largest, share);
    }
    return largest;
}

// Whether `state` is a better representative of its cycle than `best`: a larger largest share,
// or the same and a smaller bit pattern.
bool Represents(const Shares& state, const Shares& best) {
    const double a = Largest(state);
    const double b = Largest(best);
    if (a != b) {
        return a > b;
    }
    return Bits(state) < Bits(best);
}

}  // namespace

double BasinPoint::Entropy() const {
    double entropy = 0.0;
    // A class from ClassesOf has at least one run, so f is above 0 and its logarithm finite. One
    // class gives 0; two of equal size give ln 2, about 0.693.
    for (const BasinClass& basin : classes) {
        const double f = static_cast<double>(basin.starts) / static_cast<double>(starts);
        entropy = entropy - f * cr::Log(f);  // correctly rounded: the same on every processor
    }
    return entropy;
}

namespace {

RunJob BasinJob(const ModelParams& params, std::uint64_t seed, std::int64_t steps,
                double periodTolerance) {
    RunJob job;
    job.params = params;
    job.start.seed = seed;
    job.steps = steps;
    job.periodTolerance = periodTolerance;
    return job;
}

// How a run ended from its end on `model` (the run's, standing at the end's state).
std::optional<BasinEnd> BasinEndFrom(RunEnd&& runEnd, const RingModel& model,
                                     const std::atomic<bool>& stop) {
    // SettledEnd replays the cycle from where `model` stands, so nothing may step the model
    // between the run's end and this call.
    if (runEnd.settled) {
        return SettledEnd(model, runEnd.settled->period, runEnd.visiblePeriod, stop);
    }
    BasinEnd end;
    end.kind = runEnd.fault ? BasinEnd::Kind::Faulted : BasinEnd::Kind::NotSettled;
    end.status = runEnd.fault ? runEnd.fault->message : NotSettledStatus;
    end.state = runEnd.state;
    end.clusters = Summarise(end.state).clusters;
    return end;
}

}  // namespace

std::optional<BasinEnd> RunBasinStart(const ModelParams& params, std::uint64_t seed,
                                      std::int64_t steps, double periodTolerance, RingModel& model,
                                      const std::atomic<bool>& stop) {
    std::optional<RunEnd> end =
        StepToEnd(BasinJob(params, seed, steps, periodTolerance), model, stop);
    if (!end) {
        return std::nullopt;
    }
    return BasinEndFrom(std::move(*end), model, stop);
}

std::optional<BasinEnd> SettledEnd(const RingModel& model, std::int64_t period,
                                   std::int64_t visiblePeriod, const std::atomic<bool>& stop) {
    // Once round the cycle from the state it stands at, which lies on it. Each of those steps
    // has been taken before without a fault, from the same state.
    BasinEnd end;
    end.period = period;
    end.visiblePeriod = visiblePeriod;
    RingModel replay = model;
    Shares state = model.Populations();
    end.state = state;
    for (std::int64_t i = 0; i < end.period; ++i) {
        if (stop.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        // Each state is looked at before the step, so a period of 3 covers states 0, 1 and 2 and
        // the last step only returns to state 0. The clusters are the maximum over the cycle, not
        // those of the representative.
        end.clusters = std::max(end.clusters, Summarise(state).clusters);
        if (Represents(state, end.state)) {
            end.state = state;
        }
        StepState(replay, false, state);
    }
    return end;
}

bool SameAttractor(const BasinEnd& a, const BasinEnd& b) {
    return a.kind == BasinEnd::Kind::Settled && b.kind == BasinEnd::Kind::Settled &&
           a.period == b.period && SameBits(a.state, b.state);
}

std::vector<BasinClass> ClassesOf(const std::vector<BasinEnd>& ends, std::uint64_t firstSeed) {
    // Settled runs by their representative's bits, the others by their status.
    std::map<std::tuple<int, std::string, std::array<std::uint64_t, CellCount>>, std::size_t> found;
    std::vector<BasinClass> classes;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const BasinEnd& end = ends[i];
        const bool settled = end.kind == BasinEnd::Kind::Settled;
        // The last states of runs that did not settle can differ from seed to seed, so a constant
        // array replaces them and kind and status decide. The period needs no place in the key:
        // equal representatives lie on the same cycle.
        const auto key =
            std::make_tuple(static_cast<int>(end.kind), end.status,
                            settled ? Bits(end.state) : std::array<std::uint64_t, CellCount>{});
        // The value offered is the index the next class would get; emplace ignores it when the key
        // exists. Ends A, B, A give indices 0, 1, 0 and classes of 2 and 1 starts. Ends come in
        // seed order, so a class's first end has its smallest seed.
        const auto [where, fresh] = found.emplace(key, classes.size());
        if (fresh) {
            BasinClass basin;
            basin.end = end;
            basin.firstSeed = firstSeed + i;
            classes.push_back(std::move(basin));
        }
        ++classes[where->second].starts;
    }
    // Sorting comes last because the indices in `found` refer to the unsorted vector.
    std::stable_sort(classes.begin(), classes.end(), [](const BasinClass& a, const BasinClass& b) {
        return a.starts > b.starts;  // equal sizes stay in the order of their first seeds
    });
    return classes;
}

// Keeps a reference to `settings`, which must outlive the grid with its axes unchanged: the point
// count and reach are worked out once, here.
BasinsGrid::BasinsGrid(const BasinsSettings& settings, std::string_view dashes)
    : settings_(settings) {
    bool tooMany = false;
    for (const auto& axis : settings.axes) {
        tooMany = tooMany || __builtin_mul_overflow(points_, axis.size(), &points_) ||
                  points_ > MaxBasinsPoints;
    }
    if (tooMany) {
        throw UsageError("basins: more than " + std::to_string(MaxBasinsPoints) +
                         " grid points; narrow the grid");
    }
    if (settings.starts < 1 || settings.starts > MaxBasinsStarts) {
        throw UsageError(std::string(dashes) + "starts: " + std::to_string(settings.starts) +
                         " must be from 1 to " + std::to_string(MaxBasinsStarts));
    }
    std::uint64_t runs = 0;
    if (__builtin_mul_overflow(points_, settings.starts, &runs) || runs > MaxBasinsRuns) {
        throw UsageError("basins: more than " + std::to_string(MaxBasinsRuns) +
                         " runs; narrow the grid or ask for fewer starts");
    }
    // Written as a subtraction because firstSeed + starts - 1 could wrap; starts is at least 1 by
    // now. The highest seed with 1 start passes, with 2 it fails.
    if (settings.starts - 1 > UINT64_MAX - settings.firstSeed) {
        throw UsageError(std::string(dashes) + "seed: " + std::to_string(settings.firstSeed) +
                         " and " + std::to_string(settings.starts) +
                         " starts run past the last seed");
    }
    // The outermost varying parameter's step is the farthest back a parent lies.
    std::uint64_t stride = 1;
    // Each varying axis overwrites the one inside it, leaving the outermost one's stride. With
    // last axes of 3 and 4 values and the rest single, reach_ goes from 1 to 4.
    for (std::size_t axis = ParamCount; axis-- > 0;) {
        if (settings.axes[axis].size() > 1) {
            reach_ = stride;
        }
        stride *= settings.axes[axis].size();
    }
}

// Reads the point number as mixed-radix digits, the last axis changing fastest. With last axes of
// 3 and 4 values, point 6 takes value 6 % 4 = 2 of the last and 6 / 4 = 1 of the one before.
std::array<double, ParamCount> BasinsGrid::ParamsAt(std::uint64_t point) const {
    std::array<double, ParamCount> params{};
    for (std::size_t axis = ParamCount; axis-- > 0;) {
        const auto& values = settings_.axes[axis];
        params[axis] = values[point % values.size()];
        point /= values.size();
    }
    return params;
}

// The first `extra` shards take one point more: ten points in 3 shards start at 0, 4 and 7 and end
// at 10. shard.index counts from 1, and one shard's end is the next one's start.
std::pair<std::uint64_t, std::uint64_t> BasinsGrid::ShardPoints(const Shard& shard) const {
    const std::uint64_t base = points_ / shard.count;
    const std::uint64_t extra = points_ % shard.count;
    const auto start = [&](std::uint64_t k) { return k * base + std::min(k, extra); };
    return {start(shard.index - 1), start(shard.index)};
}

// Finds the innermost nonzero digit and lowers it by one. On a 3 by 4 grid, point 6 continues 5,
// while point 4, the first of its line, continues 0. Axes with one value have digit 0 and are
// passed over.
std::optional<std::uint64_t> BasinsGrid::Parent(std::uint64_t point) const {
    std::uint64_t stride = 1;
    std::uint64_t rest = point;
    for (std::size_t axis = ParamCount; axis-- > 0;) {
        const std::uint64_t size = settings_.axes[axis].size();
        if (rest % size != 0) {
            return point - stride;
        }
        rest /= size;
        stride *= size;
    }
    return std::nullopt;
}

double AttractorDistance(const Shares& a, const Shares& b) {
    double scale = 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        scale = std::max({scale, std::fabs(a[i]), std::fabs(b[i])});
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    }
    // A zero scale means both states are all zeros, so `largest` is already the distance, 0.
    return scale > 0.0 ? largest / scale : largest;
}

void AttractorNames::Name(BasinPoint& point) {
    const std::optional<std::uint64_t> parentIndex = grid_.Parent(point.index);
    const auto found = parentIndex ? kept_.find(*parentIndex) : kept_.end();
    const std::vector<BasinClass> none;
    const std::vector<BasinClass>& parent = found != kept_.end() ? found->second : none;
    std::vector<bool> taken(parent.size(), false);
    std::vector<BasinClass>& classes = point.classes;
    for (BasinClass& basin : classes) {
        basin.attractor = 0;
    }
    // Settled classes: the closest pairs first.
    struct Pair {
        double distance;
        std::size_t child;
        std::size_t parent;
    };
    std::vector<Pair> pairs;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        if (classes[c].end.kind != BasinEnd::Kind::Settled) {
            continue;
        }
        for (std::size_t p = 0; p < parent.size(); ++p) {
            if (parent[p].end.kind != BasinEnd::Kind::Settled) {
                continue;
            }
            const double distance = AttractorDistance(classes[c].end.state, parent[p].end.state);
            if (distance <= MatchDistance) {
                pairs.push_back({distance, c, p});
            }
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return std::tie(a.distance, a.child, a.parent) < std::tie(b.distance, b.child, b.parent);
    });
    // If two classes lie 0.05 and 0.1 from the same parent class, the one at 0.05 takes its
    // number; the other can still match a different parent class later in the list.
    for (const Pair& pair : pairs) {
        if (classes[pair.child].attractor == 0 && !taken[pair.parent]) {
            classes[pair.child].attractor = parent[pair.parent].attractor;
            taken[pair.parent] = true;
        }
    }
    // The others by their status.
    for (BasinClass& basin : classes) {
        if (basin.end.kind == BasinEnd::Kind::Settled) {
            continue;
        }
        for (std::size_t p = 0; p < parent.size(); ++p) {
            if (!taken[p] && parent[p].end.kind == basin.end.kind &&
                parent[p].end.status == basin.end.status) {
                basin.attractor = parent[p].attractor;
                taken[p] = true;
                break;
            }
        }
    }
    // New numbers go out in class order, largest first, and next_ only grows, so a number whose
    // attractor disappeared is not given out afresh.
    for (BasinClass& basin : classes) {
        if (basin.attractor == 0) {
            basin.attractor = next_++;
        }
    }
    // Stored once the numbers are set, because the point's children read them from here.
    kept_[point.index] = classes;
    // No later point's parent lies further back than the reach.
    while (!kept_.empty() && kept_.begin()->first + grid_.ParentReach() < point.index + 1) {
        kept_.erase(kept_.begin());
    }
}

bool RunBasins(const BasinsSettings& settings, const BasinsGrid& grid, std::uint64_t first,
               AttractorNames& names, const std::atomic<bool>& stop, const RowProgress& progress,
               const std::function<void(BasinPoint&&)>& consume) {
    const auto [shardFirst, shardEnd] = grid.ShardPoints(settings.shard);
    const std::uint64_t from = std::min(shardEnd, shardFirst + first);
    const std::uint64_t starts = settings.starts;
    const std::function<RunRows<BasinEnd>()> newRows = [&] {
        RunRows<BasinEnd> rows;
        // Runs are numbered over the whole grid, not the shard, so a run has the same point and
        // seed in any split. With 100 starts from seed 1, run 250 is point 2, seed 51.
        rows.job = [&](std::uint64_t run) {
            return BasinJob(ParamsFromValues(grid.ParamsAt(run / starts)),
                            settings.firstSeed + run % starts, settings.steps,
                            settings.periodTolerance);
        };
        rows.finish = [&](std::uint64_t, RunEnd&& end, RingModel& model) {
            return BasinEndFrom(std::move(end), model, stop);
        };
        return rows;
    };
    std::vector<BasinEnd> ends;
    ends.reserve(starts);  // held whole until the point is classed, weighed by the commands
    std::uint64_t point = from;
    // Set when a stop cut a point's assessment short: neither it nor any later point is handed on.
    bool cut = false;
    // Ends carry no point or seed: the position in `ends` gives the seed and `point` counts up, so
    // delivery must be in run order with none missing.
    const auto collect = [&](BasinEnd&& runEnd) {
        if (cut) {
            return;
        }
        ends.push_back(std::move(runEnd));
        if (ends.size() < starts) {
            return;
        }
        BasinPoint done;
        done.index = point++;
        done.params = grid.ParamsAt(done.index);
        done.starts = starts;
        done.classes = ClassesOf(ends, settings.firstSeed);
        ends.clear();
        // Comes before naming because Name stores a copy of the classes and uses up numbers; a
        // point cut short must leave `names` as it was.
        if (settings.assess && !settings.assess(done, stop)) {
            cut = true;
            return;
        }
        names.Name(done);
        consume(std::move(done));
    };
    const bool complete = DeliverRunsInOrder<BasinEnd>(
        from * starts, shardEnd * starts, settings.jobs, stop, newRows, collect, progress);
    // A stop during the last assessment can come after all runs were delivered, so `complete`
    // alone would not show it.
    return complete && !cut;
}

}  // namespace orlimar
