#pragma once
// Correctly rounded elementary functions: each result is the double nearest to the exact value
// (ties to even), on the subnormal grid when it is that small, infinite when it is too large.
//
// The C library picks its exp, sin or log10 by processor (with or without fused multiply-add, say)
// and the implementations round some arguments differently, so a number computed with them can
// change its last bit from one machine to the next. A correctly rounded result has exactly one
// right answer, so every processor that runs this build gives the same bits.
//
// The values come from GNU MPFR, which computes them with a proven error bound at any precision.
// Exp, which every parameter set and every literal step asks for many times, is as fast as the C
// library's: a first evaluation in double arithmetic with a proven error bound decides the
// rounding for almost every argument; when it cannot, a slower one in double-double arithmetic
// tries, and MPFR decides the few that are left.
//
// No global state is read or changed: every MPFR variable gets its own precision and every call
// names its rounding (to nearest); MPFR's exponent range is left as it is, far wider than a
// double's, and the double's subnormal range is handled here. Safe to call from many threads.
// These functions raise no faults; model/fp_fault.h adds them where the model needs them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace orlimar::cr {

double Exp(double x);
double Log(double x);    // -inf for 0, NaN for negative arguments
double Log10(double x);  // likewise
double Log2(double x);   // likewise
double Sin(double x);
double Cos(double x);
double Erfc(double x);
double Pow(double x, double y);

// How the maths were done, for provenance: "correctly rounded (MPFR 4.2.0)".
std::string Description();

// Exp's three stages alone, in the order Exp tries them; each gives the correctly rounded e^x or
// declines. The first, in double arithmetic (a table, a short polynomial and a rounding test),
// declines about one argument in 100,000 and x outside [-745.1, 709.78) (results 0, 2^-1074, near
// overflow and beyond); the second, in double-double arithmetic, declines about
// one in 250 of the others it is handed (those within 2^-78 of a midpoint) and x outside
// (-707, 709); MPFR decides the rest.
std::optional<double> ExpInDoubles(double x);
std::optional<double> ExpInDoubleDoubles(double x);
double ExpFromMpfr(double x);

// The first stage before its rounding test, for the tests that measure its error: for x in
// [-745.1, 709.78), e^x = 2^exponent * (hi + lo + error) with |error| < ExpInDoublesBound,
// hi in [0.999, 2) and |lo| < 2^-21. The test declines where hi + lo lies within
// ExpInDoublesMargin of a midpoint between doubles.
struct ScaledExp {
    double hi;
    double lo;
    std::int64_t exponent;
};
ScaledExp ExpInDoublesUnrounded(double x);
inline constexpr double ExpInDoublesBound = 0x1.3p-71;  // 2^-70.75
inline constexpr double ExpInDoublesMargin = 0x1p-70;
// Its table, for the test that checks it: 2^(j/512) as the nearest double and the double nearest to
// the rest, for j = 0 .. 511.
std::pair<double, double> ExpInDoublesTableEntry(int j);

}  // namespace orlimar::cr
