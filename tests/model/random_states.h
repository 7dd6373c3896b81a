#pragma once
// Random states for comparing a fast step with the literal one.

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace orlimar {

// A population drawn from every range the tail kernel treats differently, either sign.
inline double RandomPopulation(std::mt19937_64& random) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double value = 0.0;
    switch (kind(random)) {
        case 0:
            value = 0.0;
            break;
        case 1:  // subnormal, any number of spacings
            value = std::bit_cast<double>(random() & ((1ULL << 52) - 1));
            break;
        case 2:  // a few subnormal spacings
            value = std::bit_cast<double>(random() % 16);
            break;
        case 3:  // normal but below the tail threshold
            value = std::ldexp(1.0 + unit(random), -1022 + static_cast<int>(random() % 240));
            break;
        case 4:  // products of these may or may not be subnormal
            value = std::ldexp(1.0 + unit(random), -1000 + static_cast<int>(random() % 200));
            break;
        case 5:
            value = std::ldexp(1.0 + unit(random), -300 + static_cast<int>(random() % 290));
            break;
        default:
            value = unit(random);
            break;
    }
    return random() % 5 == 0 ? -value : value;
}

}  // namespace orlimar
