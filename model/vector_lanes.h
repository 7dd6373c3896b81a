#pragma once
// Vectors of doubles as wide as the processor's registers, for the step kernels.
//
// A kernel is written once for a vector of W doubles and built for each width: 8 fill a 512-bit
// register, 4 a 256-bit one, 2 a 128-bit one. The compilers handle a vector wider than the
// registers badly -- they keep it in memory, so that every operation waits for a store -- so
// each processor runs the kernel built for its own width. Every width does the same operations
// on each value, so the choice changes the speed only, never a result.

#include <cstdint>

namespace orlimar {

// (Spelled out per width: an alias template with a dependent vector size loses the attribute.)
template <int W>
struct VectorOf;
template <>
struct VectorOf<8> {
    using Values = double __attribute__((vector_size(64)));
    using Bits = std::int64_t __attribute__((vector_size(64)));
    using Words = std::uint64_t __attribute__((vector_size(64)));  // for sums of bits that may wrap
};
template <>
struct VectorOf<4> {
    using Values = double __attribute__((vector_size(32)));
    using Bits = std::int64_t __attribute__((vector_size(32)));
    using Words = std::uint64_t __attribute__((vector_size(32)));
};
template <>
struct VectorOf<2> {
    using Values = double __attribute__((vector_size(16)));
    using Bits = std::int64_t __attribute__((vector_size(16)));
    using Words = std::uint64_t __attribute__((vector_size(16)));
};

// The instruction sets the wider builds are made for, and checked for at run time: features both
// compilers (GCC for the programs, clang for the fuzzers) name alike. Nothing beyond them is
// asked for, so a processor that has them runs the build.
#define ORLIMAR_BUILD_512 __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma")))
#define ORLIMAR_BUILD_256 __attribute__((target("avx2,fma")))

// The doubles a vector of this processor's kernels holds: 8 (512-bit registers), 4 (256-bit) or
// 2 (the baseline). Decided once per process.
inline int VectorWidthOfThisProcessor() {
    static const int width = [] {
        __builtin_cpu_init();
        const bool has256 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        const bool has512 =
            has256 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
        return has512 ? 8 : has256 ? 4 : 2;
    }();
    return width;
}

// Of three builds of one kernel -- for 512-bit (ORLIMAR_BUILD_512), 256-bit (ORLIMAR_BUILD_256)
// and 128-bit registers (the baseline) -- the one for this processor.
template <class Function>
Function ForThisProcessor(Function wide512, Function wide256, Function wide128) {
    const int width = VectorWidthOfThisProcessor();
    return width == 8 ? wide512 : width == 4 ? wide256 : wide128;
}

}  // namespace orlimar
