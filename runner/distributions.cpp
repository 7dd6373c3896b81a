/*
 * Turns a column's distribution text into checked numbers, then maps unit coordinates through the
 * inverse of its cumulative distribution. ParseDistribution picks a form from one table, which
 * also supplies the count of numbers and the wording of errors, and refuses numbers that break the
 * form's rules. DistributionQuantile and DistributionSpan repeat none of those checks, so they
 * rely on a distribution that has passed them.
 */
#include "runner/distributions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/correct_maths.h"
#include "model/normal_quantile.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

struct Form {
    std::string_view name;
    DistributionKind kind;
    // Shown in messages and also split on ':' to count the numbers expected. The order must match
    // the indices used in the checks and the quantiles, and InputDistribution has room for five.
    std::string_view numbers;
};

constexpr Form kForms[] = {
    {"normal", DistributionKind::Normal, "MEAN:SD"},
    {"truncnorm", DistributionKind::TruncNormal, "LO:HI:MEAN:SD"},
    {"lognormal", DistributionKind::LogNormal, "MEAN:SD"},
    {"triangular", DistributionKind::Triangular, "LO:MODE:HI"},
};

// Both bounds are exact doubles strictly inside (0, 1), so NormalQuantile is not asked for an
// infinite end.
double OpenUnit(double u) {
    constexpr double edge = 0x1p-53;
    return std::clamp(u, edge, 1.0 - edge);
}

}  // namespace

InputDistribution ParseDistribution(std::string_view where, std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, ':');
    const std::string prefix = std::string(where) + ": ";
    const Form* form = nullptr;
    for (const Form& candidate : kForms) {
        if (candidate.name == parts[0]) {
            form = &candidate;
        }
    }
    if (form == nullptr) {
        throw UsageError(prefix + Quoted(text) +
                         " is not normal:MEAN:SD, truncnorm:LO:HI:MEAN:SD, lognormal:MEAN:SD or "
                         "triangular:LO:MODE:HI");
    }
    const std::string shape = std::string(form->name) + ":" + std::string(form->numbers);
    // "LO:HI:MEAN:SD" gives 4, so a truncnorm text must split into five parts, its name included.
    const std::size_t count = Split(form->numbers, ':').size();
    if (parts.size() != count + 1) {
        throw UsageError(prefix + "expected " + shape + ", got " + Quoted(text));
    }
    InputDistribution distribution;
    distribution.kind = form->kind;
    distribution.text = std::string(text);
    for (std::size_t i = 0; i < count; ++i) {
        distribution.numbers[i] = ParseReal(prefix + shape, parts[i + 1]);
    }
    // The comparisons below are negated so that a NaN would fail them too.
    const double* x = distribution.numbers;
    switch (form->kind) {
        case DistributionKind::Normal:
        case DistributionKind::LogNormal:
            if (!(x[1] > 0.0)) {
                throw UsageError(prefix + "the SD of " + shape + " must be above 0");
            }
            break;
        case DistributionKind::TruncNormal:
            if (!(x[0] < x[1])) {
                throw UsageError(prefix + "LO must be below HI in " + shape);
            }
            if (!(x[3] > 0.0)) {
                throw UsageError(prefix + "the SD of " + shape + " must be above 0");
            }
            break;
        case DistributionKind::Triangular:
            if (!(x[0] < x[2])) {
                throw UsageError(prefix + "LO must be below HI in " + shape);
            }
            if (!(x[0] <= x[1] && x[1] <= x[2])) {
                throw UsageError(prefix + "MODE must lie from LO to HI in " + shape);
            }
            break;
    }
    return distribution;
}

double DistributionQuantile(const InputDistribution& distribution, double u) {
    const double* x = distribution.numbers;
    switch (distribution.kind) {
        case DistributionKind::Normal:
            return x[0] + x[1] * NormalQuantile(OpenUnit(u));
        case DistributionKind::LogNormal:
            return cr::Exp(x[0] + x[1] * NormalQuantile(OpenUnit(u)));
        case DistributionKind::TruncNormal: {
            const double low = NormalCdf((x[0] - x[2]) / x[3]);
            const double high = NormalCdf((x[1] - x[2]) / x[3]);
            // Rescales u to the share of the normal between LO and HI. With bounds symmetric about
            // MEAN, u = 0.5 gives p = 0.5 and so MEAN.
            const double p = low + u * (high - low);
            // The clamp keeps rounding, or a p moved by OpenUnit, from leaving [LO, HI].
            return std::clamp(x[2] + x[3] * NormalQuantile(OpenUnit(p)), x[0], x[1]);
        }
        case DistributionKind::Triangular: {
            const double width = x[2] - x[0];
            const double rise = x[1] - x[0];
            // For 0:1:4, u = 0.0625 gives 0.25 < 1 and the value 0.5; u = 0.25 takes the falling
            // side and gives 4 - 3 = 1, the mode. When MODE equals LO, rise is 0 and this branch
            // is not taken.
            if (u * width < rise) {
                return x[0] + std::sqrt(u * width * rise);
            }
            return x[2] - std::sqrt((1.0 - u) * width * (x[2] - x[1]));
        }
    }
    return 0.0;
}

std::pair<double, double> DistributionSpan(const InputDistribution& distribution) {
    switch (distribution.kind) {
        case DistributionKind::TruncNormal:
            return {distribution.numbers[0], distribution.numbers[1]};
        case DistributionKind::Triangular:
            return {distribution.numbers[0], distribution.numbers[2]};
        default:
            // For normal:0:1 this is about -3.09 to 3.09.
            return {DistributionQuantile(distribution, 0.001),
                    DistributionQuantile(distribution, 0.999)};
    }
}

}  // namespace orlimar
