#pragma once
// The stability columns of a scan's points: the largest multiplier of a settled run's cycle and
// whether it is stable (dynamics/stability.h), and the largest Lyapunov exponent from the run's
// last state. Scans and censuses set these as their `assess`, and so does verify when it re-runs
// them, so both write the same cells.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "runner/basins.h"
#include "runner/scan.h"

namespace orlimar {

// Fills the point's multiplier, stable and lyapunov (over `lyapunovSteps` steps after as many to
// turn the tangent vector); a faulted point gets none. False when `stop` cut it short.
bool AssessScanPoint(ScanPoint& point, std::int64_t lyapunovSteps, const std::atomic<bool>& stop);

// Fills the multiplier and stable of each settled class of a census point, from its cycle's
// representative (a state of the cycle) over its visible period. False when `stop` cut it short.
bool AssessBasinPoint(BasinPoint& point, const std::atomic<bool>& stop);

// The bifurcation a refined boundary shows (BifurcationName) from the multipliers of the cycles on
// its two sides; a side that did not settle has none, and with neither the attractor is lost.
// Nothing when `stop` cut it short.
std::optional<std::string> ClassifyScanBoundary(const ScanPoint& lower, const ScanPoint& upper,
                                                const std::atomic<bool>& stop);

// Sets the scan's `assess` (AssessScanPoint with the settings' lyapunovSteps) and `classify`
// (ClassifyScanBoundary): what a scan and its verify both run.
void AssessScanStability(ScanSettings& settings);

}  // namespace orlimar
