#include "runner/scan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orlimar {

double ScanSettings::ValueAt(std::uint64_t index) const {
    return values.at(down ? values.size() - 1 - index : index);
}

ModelParams ScanSettings::ParamsAt(std::uint64_t index) const {
    ModelParams at = params;
    at.*ParamTable.at(param).Member = ValueAt(index);
    return at;
}

const Shares& FinalState(const ScanSettings& settings, const ScanPoint& point) {
    if (!point.settled || point.status != "ok") {
        return point.states.back();
    }
    const Settlement& settled = *point.settled;
    const std::int64_t phaseZero = settled.step - settled.period + 1;
    return point.states.at(static_cast<std::size_t>((settings.steps - phaseZero) % settled.period));
}

std::optional<Shares> ContinueFrom(const ScanSettings& settings, const ScanPoint& point) {
    if (!settings.continuation || point.status != "ok") {
        return std::nullopt;
    }
    return FinalState(settings, point);
}

StartFrom StartOf(const ScanSettings& settings, const std::optional<Shares>& chainFrom) {
    StartFrom start = settings.start;
    if (chainFrom) {
        start.shares = chainFrom;
    }
    return start;
}

int ClusterCount(const Shares& state) {
    return Summarise(state).clusters;
}

ScanRegime RegimeOf(const ScanPoint& point) {
    ScanRegime regime;
    if (point.status != "ok") {
        regime.faulted = true;
        return regime;
    }
    regime.period = point.settled ? point.visiblePeriod : 0;
    for (const Shares& state : point.states) {
        regime.clusters = std::max(regime.clusters, ClusterCount(state));
    }
    return regime;
}

RunJob ScanJob(const ScanSettings& settings, double value, const StartFrom& start) {
    RunJob job;
    job.params = settings.params;
    job.params.*ParamTable.at(settings.param).Member = value;
    job.start = start;
    job.steps = settings.steps;
    job.periodTolerance = settings.periodTolerance;
    // The last `tail` states are kept while the run has not settled; settling makes them moot.
    job.keepFrom = settings.TailFrom();
    return job;
}

namespace {

std::optional<ScanPoint> MakeScanPoint(const ScanSettings& settings, double value,
                                       const StartFrom& start, RunEnd&& end, RingModel& model,
                                       const std::atomic<bool>& stop) {
    ScanPoint point;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        point.params[i] = settings.params.*ParamTable[i].Member;
    }
    point.params.at(settings.param) = value;
    if (!start.shares) {
        point.seed = start.seed;
    }
    if (end.fault) {
        point.status = end.fault->message;
        point.firstPhase = end.stepsDone;
        point.states = {end.state};
        return point;
    }
    if (!end.settled) {
        point.firstPhase = settings.TailFrom();
        point.states = std::move(end.kept);
        return point;
    }

    // From step R on, the state after step s is that after R + (s - R) % period. The run stands
    // at or after the first repeat; it steps on to the next state of phase 0 and then once round
    // the cycle. Every one of those steps has been taken before without a fault, from the same
    // state, so none faults now.
    point.settled = end.settled;
    point.visiblePeriod = end.visiblePeriod;
    const std::int64_t period = end.settled->period;
    const std::int64_t phaseZero = end.settled->step - period + 1;
    const std::int64_t toPhaseZero = (period - (end.stepsDone - phaseZero) % period) % period;
    point.states.reserve(static_cast<std::size_t>(period));
    const auto cycleStep = [&](std::int64_t count, const auto& afterStep) {
        const StepsResult stepped = RunSteps(model, count, false, stop, afterStep);
        if (stepped.fault) {
            throw std::logic_error("a settled run faulted on its cycle");
        }
        return !stepped.interrupted;
    };
    if (!cycleStep(toPhaseZero, [](std::int64_t) { return true; })) {
        return std::nullopt;
    }
    point.states.push_back(model.Populations());
    if (!cycleStep(period - 1, [&](std::int64_t) {
            point.states.push_back(model.Populations());
            return true;
        })) {
        return std::nullopt;
    }
    return point;
}

}  // namespace

std::optional<ScanPoint> ScanPointFrom(const ScanSettings& settings, double value,
                                       const StartFrom& start, RunEnd&& end, RingModel& model,
                                       const std::atomic<bool>& stop) {
    std::optional<ScanPoint> point =
        MakeScanPoint(settings, value, start, std::move(end), model, stop);
    if (point && settings.assess && !settings.assess(*point, stop)) {
        return std::nullopt;
    }
    return point;
}

std::optional<ScanPoint> RunScanPoint(const ScanSettings& settings, double value,
                                      const StartFrom& start, RingModel& model,
                                      const std::atomic<bool>& stop) {
    std::optional<RunEnd> end = StepToEnd(ScanJob(settings, value, start), model, stop);
    if (!end) {
        return std::nullopt;
    }
    return ScanPointFrom(settings, value, start, std::move(*end), model, stop);
}

bool RunScanPoints(const ScanSettings& settings, const ScanResume& resume,
                   const std::atomic<bool>& stop, const RowProgress& progress,
                   const std::function<void(ScanPoint&&)>& consume) {
    return DeliverScanPoints<ScanPoint>(
        settings, resume, stop, [](ScanPoint&& point) { return std::move(point); }, consume,
        progress);
}

namespace {

// Whether [a, b] (either order) is as narrow as asked, or holds no double between its ends.
bool Narrow(double a, double b, double tolerance) {
    const double mid = a + (b - a) / 2.0;
    return std::fabs(b - a) < tolerance * std::max(std::fabs(a), std::fabs(b)) || mid == a ||
           mid == b;
}

// The outcome of one pair: a boundary, or none when the runs from the pair's start do not show
// the change.
struct Refined {
    std::optional<ScanBoundary> boundary;
};

// Whether `regime` lies on the side of `side` of a change between `side` and `other`, judged by
// the most telling of what tells the two apart: a fault, else the clusters, else the visible
// period. A change of clusters is followed through any changes of period on the way.
bool OnSideOf(const ScanRegime& regime, const ScanRegime& side, const ScanRegime& other) {
    if (side.faulted != other.faulted) {
        return regime.faulted == side.faulted;
    }
    if (side.clusters != other.clusters) {
        return !regime.faulted && regime.clusters == side.clusters;
    }
    return regime == side;
}

}  // namespace

std::optional<std::vector<ScanBoundary>> RefineScan(const ScanSettings& settings,
                                                    const std::vector<ScanOutline>& outline,
                                                    double tolerance, const std::atomic<bool>& stop,
                                                    const RowProgress& progress) {
    // Each pair of neighbours whose regimes differ, by its earlier point in walk order.
    std::vector<std::uint64_t> pairs;
    for (std::uint64_t i = 0; i + 1 < outline.size(); ++i) {
        if (outline[i].regime != outline[i + 1].regime) {
            pairs.push_back(i);
        }
    }
    const auto newMaker = [&]() -> RowMakerOf<Refined> {
        auto model = std::make_shared<RingModel>();
        return [&, model](std::uint64_t index) -> std::optional<Refined> {
            const std::uint64_t earlier = pairs[index];
            const ScanOutline& later = outline[earlier + 1];
            const StartFrom start = StartOf(settings, later.startShares);
            const auto regimeAt = [&](double value) -> std::optional<ScanRegime> {
                const std::optional<ScanPoint> point =
                    RunScanPoint(settings, value, start, *model, stop);
                return point ? std::optional(RegimeOf(*point)) : std::nullopt;
            };
            double low = outline[earlier].value;
            double high = later.value;
            std::optional<ScanRegime> lowRegime = outline[earlier].regime;
            ScanRegime highRegime = later.regime;
            if (settings.continuation) {
                // The earlier point itself started elsewhere; its side is run again from here.
                lowRegime = regimeAt(low);
                if (!lowRegime) {
                    return std::nullopt;
                }
                if (!OnSideOf(*lowRegime, outline[earlier].regime, highRegime)) {
                    return Refined{};
                }
            }
            while (!Narrow(low, high, tolerance)) {
                const double mid = low + (high - low) / 2.0;
                const std::optional<ScanRegime> regime = regimeAt(mid);
                if (!regime) {
                    return std::nullopt;
                }
                // A third regime in between: the change next to the low side is followed.
                if (OnSideOf(*regime, *lowRegime, highRegime)) {
                    low = mid;
                    lowRegime = regime;
                } else {
                    high = mid;
                    highRegime = *regime;
                }
            }
            ScanBoundary boundary;
            const bool rising = low < high;
            boundary.lower = rising ? low : high;
            boundary.upper = rising ? high : low;
            boundary.lowerRegime = rising ? *lowRegime : highRegime;
            boundary.upperRegime = rising ? highRegime : *lowRegime;
            if (later.startShares) {
                boundary.from = outline[earlier].value;
            }
            if (settings.classify) {
                // Both sides run once more from the same start: the same runs, now whole points.
                const std::optional<ScanPoint> below =
                    RunScanPoint(settings, boundary.lower, start, *model, stop);
                const std::optional<ScanPoint> above =
                    below ? RunScanPoint(settings, boundary.upper, start, *model, stop)
                          : std::nullopt;
                if (!above) {
                    return std::nullopt;
                }
                std::optional<std::string> kind = settings.classify(*below, *above, stop);
                if (!kind) {
                    return std::nullopt;
                }
                boundary.bifurcation = std::move(*kind);
            }
            return Refined{boundary};
        };
    };
    std::vector<ScanBoundary> boundaries;
    const bool complete = DeliverRowsInOrder<Refined>(
        0, pairs.size(), settings.jobs, stop, newMaker,
        [&](Refined&& refined) {
            if (refined.boundary) {
                boundaries.push_back(*refined.boundary);
            }
        },
        progress);
    if (!complete) {
        return std::nullopt;
    }
    return boundaries;
}

}  // namespace orlimar
