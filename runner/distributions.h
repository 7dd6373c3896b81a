#pragma once
// The distributions a design column may follow instead of the uniform one over its range, as the
// usual sensitivity-analysis convention writes them:
//   normal:MEAN:SD              the normal distribution
//   truncnorm:LO:HI:MEAN:SD     that normal distribution cut to [LO, HI]
//   lognormal:MEAN:SD           exp of a normal of that MEAN and SD (of the logarithm)
//   triangular:LO:MODE:HI       the triangular distribution rising from LO to MODE, falling to HI
// A design's unit coordinate u becomes the quantile at u. The normal and lognormal quantiles are
// infinite at 0 and 1, which the plain Sobol sequence and Morris grids reach, so u is held within
// [2^-53, 1 - 2^-53] there: the tails end about 8.2 SD from the mean.

#include <string>
#include <string_view>
#include <utility>

namespace orlimar {

enum class DistributionKind { Normal, TruncNormal, LogNormal, Triangular };

struct InputDistribution {
    DistributionKind kind = DistributionKind::Normal;
    double numbers[5] = {};  // as written, in the order above
    std::string text;        // as written, for the design's record
    friend bool operator==(const InputDistribution& a, const InputDistribution& b) {
        return a.text == b.text;
    }
};

// The distribution written `text`. Throws UsageError starting with `where` for an unknown name,
// the wrong count of numbers, an SD not above 0, LO not below HI, or a MODE outside [LO, HI].
InputDistribution ParseDistribution(std::string_view where, std::string_view text);

// The value at quantile u in [0, 1].
double DistributionQuantile(const InputDistribution& distribution, double u);

// The range an analysis that scales by the range uses for a column of this distribution: its
// support where bounded, else its quantiles at 0.1% and 99.9%.
std::pair<double, double> DistributionSpan(const InputDistribution& distribution);

}  // namespace orlimar
