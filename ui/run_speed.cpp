#include "ui/run_speed.h"

namespace orlimar {
namespace {

// English digit grouping: the label is English text whatever the locale's separators.
std::string Grouped(int value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

std::string RunSpeedText(const RunSpeed& speed) {
    if (speed.IntervalMs > 1) {
        return "1 step every " + std::to_string(speed.IntervalMs) + " ms";
    }
    return Grouped(speed.StepsPerTick) + (speed.StepsPerTick == 1 ? " step" : " steps") +
           " per tick";
}

}  // namespace orlimar
