#pragma once
// The stability columns of a scan's points: the largest multiplier of a settled run's cycle and
// whether it is stable (dynamics/stability.h), and the largest Lyapunov exponent from the run's
// last state. Scans and censuses set these as their `assess`, and so does verify when it re-runs
// them, so both write the same cells.

#include <cstdint>
#include <string>

#include "runner/basins.h"
#include "runner/scan.h"

namespace orlimar {

// A scan's Lyapunov exponent: this many steps turn the tangent vector, as many more are averaged
// (about six digits on a settled cycle; docs/model.md).
inline constexpr std::int64_t ScanLyapunovSteps = 10000;

// Fills the point's multiplier, stable and lyapunov; a faulted point gets none.
void AssessScanPoint(ScanPoint& point);

// Fills the multiplier and stable of each settled class of a census point, from its cycle's
// representative (a state of the cycle) over its visible period.
void AssessBasinPoint(BasinPoint& point);

// The bifurcation a refined boundary shows (BifurcationName) from the multipliers of the cycles on
// its two sides; a side that did not settle has none, and with neither the attractor is lost.
std::string ClassifyScanBoundary(const ScanPoint& lower, const ScanPoint& upper);

}  // namespace orlimar
