#include "commands/attractor_stability.h"

#include <optional>

#include "dynamics/stability.h"
#include "model/jacobian.h"

namespace orlimar {

void AssessScanPoint(ScanPoint& point, std::int64_t lyapunovSteps) {
    if (point.status != "ok" || point.states.empty()) {
        return;
    }
    const StepDerivative derivative(ParamsFromValues(point.params));
    if (point.settled) {
        const CycleStability stability =
            CycleMultipliers(derivative, point.states.front(), point.visiblePeriod);
        point.multiplier = stability.multiplier;
        point.stable = stability.stable;
    }
    const LyapunovEstimate lyapunov =
        LargestLyapunov(derivative, point.states.back(), lyapunovSteps, lyapunovSteps);
    if (lyapunov.finite) {
        point.lyapunov = lyapunov.exponent;
    }
}

namespace {

std::optional<CycleStability> CycleOf(const ScanPoint& point) {
    if (point.status != "ok" || !point.settled || point.states.empty()) {
        return std::nullopt;
    }
    return CycleMultipliers(StepDerivative(ParamsFromValues(point.params)), point.states.front(),
                            point.visiblePeriod);
}

}  // namespace

std::string ClassifyScanBoundary(const ScanPoint& lower, const ScanPoint& upper) {
    const std::optional<CycleStability> below = CycleOf(lower);
    const std::optional<CycleStability> above = CycleOf(upper);
    if (!below && !above) {
        return std::string(BifurcationName(Bifurcation::AttractorLost));
    }
    return std::string(
        BifurcationName(ClassifyBoundary(below ? *below : *above, above ? *above : *below)));
}

void AssessScanStability(ScanSettings& settings) {
    settings.assess = [steps = settings.lyapunovSteps](ScanPoint& point) {
        AssessScanPoint(point, steps);
    };
    settings.classify = ClassifyScanBoundary;
}

void AssessBasinPoint(BasinPoint& point) {
    const StepDerivative derivative(ParamsFromValues(point.params));
    for (BasinClass& basin : point.classes) {
        BasinEnd& end = basin.end;
        if (end.kind == BasinEnd::Kind::Settled) {
            const CycleStability stability =
                CycleMultipliers(derivative, end.state, end.visiblePeriod);
            end.multiplier = stability.multiplier;
            end.stable = stability.stable;
        }
    }
}

}  // namespace orlimar
