#pragma once
// The standard normal distribution from the correctly rounded maths, so that its values are the
// same bits on every processor.

namespace orlimar {

// Phi(x), the standard normal distribution function.
double NormalCdf(double x);

// Phi^-1(p), the standard normal quantile, for 0 < p < 1.
double NormalQuantile(double p);

}  // namespace orlimar
