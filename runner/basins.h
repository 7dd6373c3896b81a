#pragma once
// A census of attractors: at each point of a grid of parameters, `starts` seeded runs, each classed
// by how it ends, and the classes named so that the same attractor keeps its number from one grid
// point to the next.
//
// Classes. A run that settles within `steps` ends on an exact cycle; two runs share a class exactly
// when their cycles hold the same states bit for bit, in any phase. A cycle is known by its
// representative: the state of the cycle with the largest share, the smallest bit pattern among
// states that tie -- a choice that does not depend on the phase a run enters the cycle at, so equal
// representatives mean the same cycle. Every run that does not settle within `steps` is in the
// point's one "not settled" class, every run that faults in the class of its fault's message.
// A point's classes come largest first, classes of equal size by their smallest seed.
//
// Names. Each class gets an attractor number that is continued along the grid: a point's parent
// is the point one step back along the innermost parameter that is not at its first value (with
// the parameters inside it at their first values), so along one varying parameter the parent is
// the previous point, and on a two-parameter grid the first point of a line continues from the
// first point of the line before. A class takes the number of a parent class it matches:
//  - settled classes by the distance between their representatives, the largest difference of a
//    share relative to the larger of the two states' largest shares; a pair matches within
//    MatchDistance, the closest pairs first (ties: the child's class order, then the parent's),
//    each class at most once;
//  - "not settled" the parent's "not settled", a fault the parent's fault of the same message.
// A class without a match gets the next number not used so far, from 1 in grid order. Matching
// needs only what a point's rows hold, so a merge of shards (or a resume) names the classes again
// from the rows and gets the numbers of one whole run.
//
// Points are run in grid order on `jobs` threads, eight runs at a time on each, and handed on whole
// and in order whatever the number of threads; a shard is a contiguous block of points.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_params.h"
#include "runner/row_delivery.h"
#include "runner/run_to_end.h"
#include "runner/settings.h"
#include "runner/sweep.h"

namespace orlimar {

// The most grid points and starts per point of one census, and the most runs in all: a point's
// classes are held until the point is complete (up to one per start), the classes of a line of
// the grid for the matching.
inline constexpr std::uint64_t MaxBasinsPoints = 1'000'000;
inline constexpr std::uint64_t MaxBasinsStarts = 1'000'000;
inline constexpr std::uint64_t MaxBasinsRuns = std::uint64_t{1} << 40;

// Two settled classes at neighbouring points are the same attractor when their representatives
// differ by at most this share of the larger largest share: a cluster that moved by a cell is
// another attractor, one that grew by less than the height it had is the same (a fixed point that
// becomes a 2-cycle between one and two clusters keeps its number).
inline constexpr double MatchDistance = 0.5;

// The status of the runs that did not settle.
inline constexpr const char* NotSettledStatus = "not settled";

struct BasinPoint;

struct BasinsSettings {
    // The values of each parameter, in ParamTable's order; the design values by default.
    std::array<std::vector<double>, ParamCount> axes = DesignAxes();
    std::uint64_t starts = 0;  // seeds firstSeed ... firstSeed + starts - 1 at every point
    std::uint64_t firstSeed = 1;
    std::int64_t steps = DefaultSteps;
    double periodTolerance = DefaultPeriodTolerance;
    unsigned jobs = 1;
    Shard shard;  // of the points
    // Fills a point's classes' multiplier and stable once they are known, before they are named;
    // the commands set it (the derivative lies above this layer). False when the stop flag given
    // cut it short: the point is then not handed on. None: the columns stay empty.
    std::function<bool(BasinPoint&, const std::atomic<bool>&)> assess;
};

// How one run ended.
struct BasinEnd {
    enum class Kind { Settled, NotSettled, Faulted };
    Kind kind = Kind::Settled;
    std::string status = "ok";  // NotSettledStatus, or the fault's message
    std::int64_t period = 0;    // of a settled run
    std::int64_t visiblePeriod = 0;
    int clusters = 0;  // the most in any state of the cycle; of `state` otherwise
    // Settled: the cycle's representative. Otherwise the state after the last completed step (the
    // setup's when it faults).
    Shares state{};
    // Of a settled class when assessed: its cycle's largest multiplier, and whether it is stable.
    std::optional<double> multiplier;
    std::optional<bool> stable;
};

// One class of a point: how its runs end (as its smallest seed's run), how many there are.
struct BasinClass {
    BasinEnd end;
    std::uint64_t starts = 0;
    std::uint64_t firstSeed = 0;
    std::int64_t attractor = 0;  // 0 until named
};

// One grid point's census.
struct BasinPoint {
    std::uint64_t index = 0;  // in grid order, from 0
    std::array<double, ParamCount> params{};
    std::uint64_t starts = 0;
    std::vector<BasinClass> classes;  // largest first
    // -sum f ln f over the classes, f = starts / all starts, in class order.
    double Entropy() const;
};

// The run of `seed` at `params`, or nothing when `stop` cut it short. `model` is any ring model,
// reused between calls.
std::optional<BasinEnd> RunBasinStart(const ModelParams& params, std::uint64_t seed,
                                      std::int64_t steps, double periodTolerance, RingModel& model,
                                      const std::atomic<bool>& stop);

// The end of a run whose model stands on its cycle of `period` steps: the cycle walked once from
// there for its representative and its clusters. Nothing when `stop` cut it short.
std::optional<BasinEnd> SettledEnd(const RingModel& model, std::int64_t period,
                                   std::int64_t visiblePeriod, const std::atomic<bool>& stop);

// Whether two settled runs ended on the same cycle; both ends of one run in any phase do.
bool SameAttractor(const BasinEnd& a, const BasinEnd& b);

// The classes of a point from its runs' ends in seed order (seeds firstSeed, firstSeed + 1, ...),
// largest first, not yet named.
std::vector<BasinClass> ClassesOf(const std::vector<BasinEnd>& ends, std::uint64_t firstSeed);

// The grid of a census: its points in grid order and their parameters.
class BasinsGrid {
  public:
    // Throws UsageError when the grid or the starts exceed the limits above; a message names the
    // starts and the seed with `dashes` before them: "--seed" on the command line, "seed" in
    // Python.
    explicit BasinsGrid(const BasinsSettings& settings, std::string_view dashes = "--");

    std::uint64_t Points() const { return points_; }
    std::array<double, ParamCount> ParamsAt(std::uint64_t point) const;
    // Points [first, last) of shard K of N, split as a sweep's rows are.
    std::pair<std::uint64_t, std::uint64_t> ShardPoints(const Shard& shard) const;
    // The point whose numbers `point` continues (see above), or none for the first point.
    std::optional<std::uint64_t> Parent(std::uint64_t point) const;
    // How far back a parent can lie: the points whose classes the naming must keep.
    std::uint64_t ParentReach() const { return reach_; }

  private:
    const BasinsSettings& settings_;
    std::uint64_t points_ = 1;
    std::uint64_t reach_ = 1;
};

// Names the classes of points handed in grid order. Points before the first one handed, or
// left out, have no classes: their children's classes get new numbers.
class AttractorNames {
  public:
    explicit AttractorNames(const BasinsGrid& grid) : grid_(grid) {}

    // Sets the attractor of each class of `point`, which comes after every point named so far.
    void Name(BasinPoint& point);

  private:
    const BasinsGrid& grid_;
    std::map<std::uint64_t, std::vector<BasinClass>> kept_;  // the points a later one may need
    std::int64_t next_ = 1;
};

// The distance MatchDistance is compared with.
double AttractorDistance(const Shares& a, const Shares& b);

// Runs the shard's points, names their classes and hands each point to `consume` in grid order on
// the calling thread; `names` is used for the naming (a resume's, which has seen the points kept),
// from point `first` of the shard on. Returns false when `stop` was set before all of them were
// handed on. `progress` counts runs.
bool RunBasins(const BasinsSettings& settings, const BasinsGrid& grid, std::uint64_t first,
               AttractorNames& names, const std::atomic<bool>& stop, const RowProgress& progress,
               const std::function<void(BasinPoint&&)>& consume);

}  // namespace orlimar
