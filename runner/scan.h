#pragma once
// An orbit scan: the model along one parameter, each value's attractor taken exactly.
//
// Each value of the scanned parameter (the others fixed) is run for `steps` steps with the settle
// watch. A run that settles gives the states of its cycle, one per phase: phase p is the state
// after step settled - period + 1 + p, so phase period - 1 is the state after `settled` itself,
// exactly what `run` writes at those steps. A run that does not settle within `steps` gives its
// last `tail` states (phase is then the step); one that faults gives the state after its last
// completed step (the given shares when the setup faults) with the fault's message as status.
//
// Values are independent unless the scan continues: then each starts from the previous value's
// final state -- its state after the last step, as `run --steps` would end -- and the values are
// walked in the order given, or from the last to the first with `down`. A fault breaks the chain:
// the value after a faulted one starts afresh from the scan's start. A continued scan is
// sequential by nature; an independent one runs on `jobs` threads and hands its points on in order
// whatever their number, so what comes out depends only on the settings.
//
// Refinement looks between neighbouring values whose regimes (visible period and cluster count)
// differ and bisects the bracket until it is narrower than a relative tolerance. Every run it makes
// starts where the later value of the pair started (the scan's start, or with continuation the
// earlier value's final state), so both sides of a boundary are ordinary runs.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/model_params.h"
#include "runner/row_delivery.h"
#include "runner/run_delivery.h"
#include "runner/run_to_end.h"
#include "runner/settings.h"
#include "runner/simulation.h"
#include "runner/sweep.h"

namespace orlimar {

// The states an unsettled run gives unless asked otherwise, and the most it may give.
inline constexpr std::int64_t DefaultScanTail = 64;
inline constexpr std::int64_t MaxScanTail = 10'000;

// The points a worker may make ahead of the consumer: each is a whole run and may hold thousands
// of states, so far fewer than a sweep's rows.
inline constexpr std::uint64_t ScanPointsAheadPerJob = 16;

// The steps of each value's Lyapunov exponent unless asked otherwise (and in a record written
// before they could be asked for): within about 1e-5 on a settled cycle (docs/model.md).
inline constexpr std::int64_t DefaultScanLyapunovSteps = 10000;

struct ScanPoint;

struct ScanSettings {
    ModelParams params = DesignParams();  // the scanned parameter's value here is not used
    std::size_t param = 0;                // the scanned parameter, its place in ParamTable
    std::vector<double> values{ParamTable[0].Design};  // as given
    StartFrom start;  // every run's start, or with continuation the first one's
    std::int64_t steps = DefaultSteps;
    std::int64_t tail = DefaultScanTail;
    double periodTolerance = DefaultPeriodTolerance;  // of the visible period
    bool continuation = false;
    bool down = false;  // with continuation: from the last value to the first
    unsigned jobs = 1;  // worker threads; a continued scan runs on one
    // The Lyapunov exponent `assess` gives each value: this many steps turn the tangent vector
    // from the run's last state, as many more are averaged.
    std::int64_t lyapunovSteps = DefaultScanLyapunovSteps;
    // Called on each point on the thread that made it, before the point is handed on: what a
    // layer above adds to it (the stability columns); false when the stop flag given cut it short,
    // and the point is then not handed on. None: nothing.
    std::function<bool(ScanPoint&, const std::atomic<bool>&)> assess;
    // The kind of bifurcation a refined boundary shows, from the points just below and above it
    // (in value order); nothing when the stop flag given cut it short. None: the boundaries'
    // bifurcation column stays empty.
    std::function<std::optional<std::string>(const ScanPoint&, const ScanPoint&,
                                             const std::atomic<bool>&)>
        classify;

    // How many values, and the value at `index` of the walk.
    std::uint64_t Points() const { return values.size(); }
    double ValueAt(std::uint64_t index) const;
    // The parameters of the run at `index` of the walk.
    ModelParams ParamsAt(std::uint64_t index) const;
    // The threads that make points: one for a continued scan.
    unsigned Workers() const { return continuation ? 1u : jobs; }
    // The first step of an unsettled run's tail: `tail` states up to the last step, or from 0.
    std::int64_t TailFrom() const { return steps - std::min(steps, tail - 1); }
};

// One value's run: which run it is, how it ended, and the states it gives.
struct ScanPoint {
    std::array<double, ParamCount> params{};  // in ParamTable's order
    std::optional<std::uint64_t> seed;        // none when the run started from given shares
    std::string status = "ok";                // or the fault's message
    std::optional<Settlement> settled;        // when the run settled within its steps
    std::int64_t visiblePeriod = 0;           // of a settled run (VisiblePeriod)
    std::int64_t firstPhase = 0;              // the phase of states[0]; the others follow on
    std::vector<Shares> states;
    // What the settings' `assess` adds, when there is one: the largest multiplier of a settled
    // run's cycle and whether the cycle is stable, and the largest Lyapunov exponent of the run
    // from its last state (none for a fault).
    std::optional<double> multiplier;
    std::optional<bool> stable;
    std::optional<double> lyapunov;
};

// The state a point's run ends with after its last step (after its last completed step when it
// faulted): where the next value of a continued scan starts.
const Shares& FinalState(const ScanSettings& settings, const ScanPoint& point);

// Where a continued scan goes on after `point`: its final state, or none (the scan's own start)
// after a fault and in a scan that does not continue.
std::optional<Shares> ContinueFrom(const ScanSettings& settings, const ScanPoint& point);

// The start of a run that continues from `chainFrom`, or the scan's own start for none.
StartFrom StartOf(const ScanSettings& settings, const std::optional<Shares>& chainFrom);

// What a point's run settled into, to tell where the scan's behaviour changes: faulted, or the
// visible period (0: did not settle) and the most clusters in any of its states. The exact period
// is left out: it changes with rounding cycles in the last bits, which no one sees.
struct ScanRegime {
    bool faulted = false;
    std::int64_t period = 0;  // visible
    int clusters = 0;
    friend bool operator==(const ScanRegime&, const ScanRegime&) = default;
};
ScanRegime RegimeOf(const ScanPoint& point);

// The clusters one state shows, as the summary columns count them.
int ClusterCount(const Shares& state);

// The run of `value` (the scanned parameter's) from `start`.
RunJob ScanJob(const ScanSettings& settings, double value, const StartFrom& start);

// That run's point from its end on `model` (the run's, standing at the end's state), or nothing
// when `stop` cut it short.
std::optional<ScanPoint> ScanPointFrom(const ScanSettings& settings, double value,
                                       const StartFrom& start, RunEnd&& end, RingModel& model,
                                       const std::atomic<bool>& stop);

// The run of `value` from `start` alone on `model`, any ring model reused between calls; nothing
// when `stop` cut it short.
std::optional<ScanPoint> RunScanPoint(const ScanSettings& settings, double value,
                                      const StartFrom& start, RingModel& model,
                                      const std::atomic<bool>& stop);

// Where the walk picks up: from point `first`, which continues from `chainFrom` (ContinueFrom of
// point first - 1; none: the scan's start).
struct ScanResume {
    std::uint64_t first = 0;
    std::optional<Shares> chainFrom;
};

// Makers of the points [resume.first, Points()) for DeliverRowsInOrder, each point shaped into a
// row by `shape` on the maker's thread. A continued scan's single maker carries each final state
// on to the next point and must be asked in order.
template <class Row, class Shape>
std::function<RowMakerOf<Row>()> ScanRowMakers(const ScanSettings& settings,
                                               const ScanResume& resume,
                                               const std::atomic<bool>& stop, Shape shape) {
    return [&settings, resume, &stop, shape]() -> RowMakerOf<Row> {
        auto model = std::make_shared<RingModel>();
        auto chain = std::make_shared<ScanResume>(resume);
        return [&settings, &stop, shape, model, chain](std::uint64_t index) -> std::optional<Row> {
            if (settings.continuation && chain->first != index) {
                throw std::logic_error("a continued scan's points are made out of order");
            }
            std::optional<ScanPoint> point =
                RunScanPoint(settings, settings.ValueAt(index), StartOf(settings, chain->chainFrom),
                             *model, stop);
            if (!point) {
                return std::nullopt;
            }
            chain->first = index + 1;
            chain->chainFrom = ContinueFrom(settings, *point);
            return shape(std::move(*point));
        };
    };
}

// Hands the points from `resume` on, each made into a row by `shape`, to `consume` in walk order
// on the calling thread: an independent scan's runs eight at a time, a continued scan's one after
// the other. Returns false when `stop` was set before all of them were handed on.
template <class Row, class Shape>
bool DeliverScanPoints(const ScanSettings& settings, const ScanResume& resume,
                       const std::atomic<bool>& stop, Shape shape,
                       const std::function<void(Row&&)>& consume, const RowProgress& progress) {
    if (settings.continuation) {
        return DeliverRowsInOrder<Row>(resume.first, settings.Points(), settings.Workers(), stop,
                                       ScanRowMakers<Row>(settings, resume, stop, shape), consume,
                                       progress, ScanPointsAheadPerJob);
    }
    const std::function<RunRows<Row>()> newRows = [&settings, &stop, shape] {
        RunRows<Row> rows;
        rows.job = [&settings](std::uint64_t index) {
            return ScanJob(settings, settings.ValueAt(index), settings.start);
        };
        rows.finish = [&settings, &stop, shape](std::uint64_t index, RunEnd&& end,
                                                RingModel& model) -> std::optional<Row> {
            std::optional<ScanPoint> point = ScanPointFrom(
                settings, settings.ValueAt(index), settings.start, std::move(end), model, stop);
            if (!point) {
                return std::nullopt;
            }
            return shape(std::move(*point));
        };
        return rows;
    };
    return DeliverRunsInOrder<Row>(resume.first, settings.Points(), settings.Workers(), stop,
                                   newRows, consume, progress, ScanPointsAheadPerJob);
}

// Hands the points from `resume` on to `consume` in walk order, on the calling thread. Returns
// false when `stop` was set before all of them were handed on.
bool RunScanPoints(const ScanSettings& settings, const ScanResume& resume,
                   const std::atomic<bool>& stop, const RowProgress& progress,
                   const std::function<void(ScanPoint&&)>& consume);

// What refinement knows of each point of the walk: its value, its regime, and where a run of it
// started (its start for a run anyone can repeat).
struct ScanOutline {
    double value = 0.0;
    ScanRegime regime;
    std::optional<Shares> startShares;  // none: the scan's own start
};

// A change of regime narrowed down: the two closest values found on either side, each with its
// regime, and for a continued scan the value whose final state both runs started from (none: the
// scan's start).
struct ScanBoundary {
    double lower = 0.0;
    double upper = 0.0;
    ScanRegime lowerRegime;
    ScanRegime upperRegime;
    std::optional<double> from;
    std::string bifurcation;  // the settings' classify of the two sides, or ""
};

// The boundaries between neighbouring points of `outline` (in walk order) whose regimes differ,
// each bisected until upper - lower < tolerance * max(|lower|, |upper|) or the values are
// neighbouring doubles. A run in between counts to the side it shares the most telling
// difference with: a fault, else the clusters, else the period. Pairs are refined on `jobs`
// threads; the result is in walk order. A pair whose change the runs from its shared start do not
// show (a continued scan's way in decided it) gives no boundary. Returns nothing when `stop` cut it
// short.
std::optional<std::vector<ScanBoundary>> RefineScan(const ScanSettings& settings,
                                                    const std::vector<ScanOutline>& outline,
                                                    double tolerance, const std::atomic<bool>& stop,
                                                    const RowProgress& progress);

}  // namespace orlimar
