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
// Exp, which every parameter set asks for many times, first tries a fast evaluation in
// double-double arithmetic with a proven error bound and asks MPFR only when that bound cannot
// decide the rounding (about one argument in a million).
//
// No global state is read or changed: every MPFR variable gets its own precision and every call
// names its rounding (to nearest); MPFR's exponent range is left as it is, far wider than a
// double's, and the double's subnormal range is handled here. Safe to call from many threads.
// These functions raise no faults; model/fp_fault.h adds them where the model needs them.

#include <optional>
#include <string>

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

// Exp's fast evaluation alone: the correctly rounded e^x when the double-double result and its
// error bound prove it, nothing when MPFR must decide (or the result would not be a normal double).
std::optional<double> FastExp(double x);

// Exp from MPFR alone.
double ExpFromMpfr(double x);

}  // namespace orlimar::cr
