/*
 * Fills in the stability of scan and census points and names the bifurcation between two scan
 * points. Each function rebuilds the step's derivative from a point's parameters and hands it to
 * the dynamics routines along with the stop flag. An empty result from those routines is passed on
 * as a stop.
 */
#include "commands/attractor_stability.h"

#include <optional>

#include "dynamics/stability.h"
#include "model/jacobian.h"

namespace orlimar {

bool AssessScanPoint(ScanPoint& point, std::int64_t lyapunovSteps, const std::atomic<bool>& stop) {
    // Nothing to assess is not a stop: the point keeps its fields and the scan goes on.
    if (point.status != "ok" || point.states.empty()) {
        return true;
    }
    const StepDerivative derivative(ParamsFromValues(point.params));
    if (point.settled) {
        const std::optional<CycleStability> stability =
            CycleMultipliers(derivative, point.states.front(), point.visiblePeriod, stop);
        if (!stability) {
            return false;
        }
        point.multiplier = stability->multiplier;
        point.stable = stability->stable;
    }
    // Runs for unsettled points too, from the last state rather than the first.
    const std::optional<LyapunovEstimate> lyapunov =
        LargestLyapunov(derivative, point.states.back(), lyapunovSteps, lyapunovSteps, stop);
    if (!lyapunov) {
        return false;
    }
    // An exponent that is not finite leaves the field untouched, yet the point counts as assessed.
    if (lyapunov->finite) {
        point.lyapunov = lyapunov->exponent;
    }
    return true;
}

std::optional<std::string> ClassifyScanBoundary(const ScanPoint& lower, const ScanPoint& upper,
                                                const std::atomic<bool>& stop) {
    // A side that did not settle has no cycle: nullopt there means none, not a stop.
    const auto cycleOf = [&stop](const ScanPoint& point) -> std::optional<CycleStability> {
        if (point.status != "ok" || !point.settled || point.states.empty()) {
            return std::nullopt;
        }
        return CycleMultipliers(StepDerivative(ParamsFromValues(point.params)),
                                point.states.front(), point.visiblePeriod, stop);
    };
    const std::optional<CycleStability> below = cycleOf(lower);
    const std::optional<CycleStability> above = cycleOf(upper);
    // Checked before the results are read, since an empty one may mean either no cycle or a stop.
    if (stop.load(std::memory_order_relaxed)) {
        return std::nullopt;
    }
    if (!below && !above) {
        return std::string(BifurcationName(Bifurcation::AttractorLost));
    }
    // With one cycle missing, the other stands in on both sides.
    return std::string(
        BifurcationName(ClassifyBoundary(below ? *below : *above, above ? *above : *below)));
}

void AssessScanStability(ScanSettings& settings) {
    // Copies the step count, so lyapunovSteps must be set before this call.
    settings.assess = [steps = settings.lyapunovSteps](ScanPoint& point,
                                                       const std::atomic<bool>& stop) {
        return AssessScanPoint(point, steps, stop);
    };
    settings.classify = ClassifyScanBoundary;
}

bool AssessBasinPoint(BasinPoint& point, const std::atomic<bool>& stop) {
    const StepDerivative derivative(ParamsFromValues(point.params));
    for (BasinClass& basin : point.classes) {
        BasinEnd& end = basin.end;
        if (end.kind == BasinEnd::Kind::Settled) {
            const std::optional<CycleStability> stability =
                CycleMultipliers(derivative, end.state, end.visiblePeriod, stop);
            // Classes already done keep their values.
            if (!stability) {
                return false;
            }
            end.multiplier = stability->multiplier;
            end.stable = stability->stable;
        }
    }
    return true;
}

}  // namespace orlimar
