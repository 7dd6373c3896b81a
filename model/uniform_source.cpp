/*
 * Turns engine output into uniform doubles and whole numbers, and reseeds the clock-driven source.
 */
#include "model/uniform_source.h"

#include <algorithm>
#include <chrono>

namespace orlimar {

double SeededSource::Next() {
    // The shift leaves 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

std::uint64_t Below(UniformSource& source, std::uint64_t n) {
    const auto drawn = static_cast<std::uint64_t>(source.Next() * static_cast<double>(n));
    return std::min(drawn, n - 1);
}

std::uint64_t ClockSeed() {
    return static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

void ClockReseededSource::BeginAttempt() {
    ++attempts_;
    Engine().seed(ClockSeed() ^ (attempts_ * 0x9E3779B97F4A7C15ULL));
}

}  // namespace orlimar
