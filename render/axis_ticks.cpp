/*
 * Picks a round tick step from the size of a range, then lists the multiples of that step inside
 * it.
 */
#include "render/axis_ticks.h"

#include <algorithm>
#include <cmath>

#include "model/correct_maths.h"

namespace orlimar {

Ticks TicksFor(double low, double high) {
    const double span = std::fabs(high - low);
    if (!(span > 0.0) || !std::isfinite(span)) {
        return {};
    }
    // For 0 to 1, power is 0.1: step 0.1 would leave ten intervals, 0.2 leaves five, so major is
    // 0.2, minor 0.05, decimals 1.
    const double power = cr::Pow(10.0, std::floor(cr::Log10(span / 6.0)));
    for (double mantissa : {1.0, 2.0, 5.0, 10.0}) {
        const double step = mantissa * power;
        if (span / step <= 6.0 + 1e-9) {
            const double minor = step / (mantissa == 2.0 ? 4.0 : 5.0);
            const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-cr::Log10(step)));
            return {step, minor, decimals};
        }
    }
    return {};
}

std::vector<double> Multiples(double low, double high, double step) {
    std::vector<double> values;
    if (!(step > 0.0)) {
        return values;
    }
    // The 1e-9 keeps an end multiple that rounding puts just outside.
    const double first = std::ceil(std::min(low, high) / step - 1e-9);
    const double last = std::floor(std::max(low, high) / step + 1e-9);
    for (double k = first; k <= last && values.size() < 1000; k += 1.0) {
        values.push_back(k * step + 0.0);  // + 0.0 turns -0 into 0
    }
    return values;
}

}  // namespace orlimar
