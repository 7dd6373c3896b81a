#pragma once
// Tick marks for a linear axis: where they go and how many decimals their labels need. Shared
// by the population chart and the regime map so that both number their axes alike.

#include <vector>

namespace orlimar {

// Tick spacing: the smallest step of 1, 2 or 5 times a power of ten that leaves at most six
// intervals, and minor ticks that divide it into four or five. All zero for an empty or
// non-finite range.
struct Ticks {
    double major = 0.0;
    double minor = 0.0;
    int decimals = 0;
};
Ticks TicksFor(double low, double high);

// The multiples of step between low and high (either order), increasing; none for a step <= 0.
std::vector<double> Multiples(double low, double high, double step);

}  // namespace orlimar
