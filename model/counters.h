#pragma once
// Run counters that wrap around like 32-bit two's-complement registers: after 2147483647 comes
// -2147483648. Signed overflow is undefined in C++, so the sum is formed unsigned.

#include <cstdint>

namespace orlimar {

inline std::int32_t WrappingIncrement(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1U);
}

}  // namespace orlimar
