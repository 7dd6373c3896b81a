#include "model/normal_quantile.h"

#include <cmath>
#include <numbers>

#include "model/correct_maths.h"

namespace orlimar {

double NormalCdf(double x) {
    return 0.5 * cr::Erfc(-x / std::numbers::sqrt2);
}

double NormalQuantile(double p) {
    // The upper half by symmetry: 1 - p is exact there, and the lower tail's probabilities are
    // small numbers that erfc gives to full precision.
    if (p > 0.5) {
        return -NormalQuantile(1.0 - p);
    }
    // Acklam's rational approximation (relative error below 1.2e-9), then one step of Halley's
    // method on the exact normal distribution, which brings it to the precision of erfc.
    constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                            1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                            6.680131188771972e+01, -1.328068155288572e+01};
    constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                            -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                            3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x = 0.0;
    if (p < low) {
        const double q = std::sqrt(-2.0 * cr::Log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }
    const double e = NormalCdf(x) - p;
    const double u = e * std::sqrt(2.0 * std::numbers::pi) * cr::Exp(x * x / 2.0);
    return x - u / (1.0 + x * u / 2.0);
}

}  // namespace orlimar
