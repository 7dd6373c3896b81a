// The correctly rounded exponential against MPFR over ten million random arguments in six ranges,
// the subnormal results and the edge of overflow among them: every result of Exp and of each of
// its stages that decides must be MPFR's correctly rounded double, and the first stage's error
// must stay inside the bound its analysis proves. Prints how often each stage declines.
//
// The reference is MPFR's own rounding onto the double format (its exponent range narrowed to a
// double's and the result subnormalized), not the model's path through MPFR, so it also checks
// how the model rounds onto the subnormal grid.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/correct_maths.h"
#include "tests/support/sanitizers.h"

namespace orlimar {
namespace {

std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// MPFR with a double's exponent range for as long as it lives; the range it had comes back after.
class DoubleRange {
  public:
    DoubleRange() : min_(mpfr_get_emin()), max_(mpfr_get_emax()) {
        mpfr_set_emin(-1073);  // 2^-1074 is 0.5 * 2^-1073 in MPFR's terms
        mpfr_set_emax(1024);
        mpfr_init2(argument_, 53);
        mpfr_init2(result_, 53);
    }
    DoubleRange(const DoubleRange&) = delete;
    DoubleRange& operator=(const DoubleRange&) = delete;
    ~DoubleRange() {
        mpfr_clear(argument_);
        mpfr_clear(result_);
        mpfr_set_emin(min_);
        mpfr_set_emax(max_);
    }

    double Exp(double x) {
        mpfr_set_d(argument_, x, MPFR_RNDN);
        const int ternary = mpfr_exp(result_, argument_, MPFR_RNDN);
        mpfr_subnormalize(result_, ternary, MPFR_RNDN);
        return mpfr_get_d(result_, MPFR_RNDN);
    }

  private:
    mpfr_exp_t min_;
    mpfr_exp_t max_;
    mpfr_t argument_;
    mpfr_t result_;
};

// |e^x / 2^exponent - (hi + lo)| from 200-bit arithmetic, as a double.
class FirstStageError {
  public:
    FirstStageError() {
        for (mpfr_ptr v : {argument_, exact_, part_}) {
            mpfr_init2(v, 200);
        }
    }
    FirstStageError(const FirstStageError&) = delete;
    FirstStageError& operator=(const FirstStageError&) = delete;
    ~FirstStageError() {
        for (mpfr_ptr v : {argument_, exact_, part_}) {
            mpfr_clear(v);
        }
    }

    double operator()(double x, const cr::ScaledExp& e) {
        mpfr_set_d(argument_, x, MPFR_RNDN);
        mpfr_exp(exact_, argument_, MPFR_RNDN);
        mpfr_div_2si(exact_, exact_, static_cast<long>(e.exponent), MPFR_RNDN);
        mpfr_set_d(part_, e.hi, MPFR_RNDN);
        mpfr_sub(exact_, exact_, part_, MPFR_RNDN);
        mpfr_set_d(part_, e.lo, MPFR_RNDN);
        mpfr_sub(exact_, exact_, part_, MPFR_RNDN);
        return std::fabs(mpfr_get_d(exact_, MPFR_RNDU));
    }

  private:
    mpfr_t argument_, exact_, part_;
};

struct Range {
    const char* name;
    double low;
    double high;
    bool logarithmic;  // |x| = 2^t with t even in [low, high] and a random sign
};

// Ten million arguments in all, a sixth of them in each range; fewer under the sanitizers.
constexpr int kPerRange = 10'000'002 / 6 / SanitizedFraction;
constexpr Range kRanges[] = {
    {"every finite or overflowing result, (-746, 710.5)", -746.0, 710.5, false},
    {"the model's weights and more, (-40, 2)", -40.0, 2.0, false},
    {"small arguments, 2^-60 <= |x| < 2^3", -60.0, 3.0, true},
    {"normal results near underflow, (-708.4, -700)", -708.4, -700.0, false},
    {"subnormal results and zero, (-745.2, -708.39)", -745.2, -708.39, false},
    {"near overflow and beyond, (709, 709.8)", 709.0, 709.8, false},
};

struct Tally {
    long arguments = 0;
    long firstDeclined = 0;   // outside the first stage's range or its test failed
    long secondDeclined = 0;  // of those, the double-double stage declined too: MPFR decided
    double largestError = 0.0;
};

void Report(const char* name, const Tally& tally) {
    const auto percent = [&tally](long count) { return 1e2 * count / tally.arguments; };
    std::cout << std::setprecision(3) << name << ": " << tally.arguments
              << " arguments; the first stage declined " << tally.firstDeclined << " ("
              << percent(tally.firstDeclined) << "%), MPFR decided " << tally.secondDeclined << " ("
              << percent(tally.secondDeclined) << "%); the first stage's largest error ";
    if (tally.largestError > 0.0) {
        std::cout << "2^" << std::log2(tally.largestError);
    } else {
        std::cout << "none (outside its range)";
    }
    std::cout << ", its bound 2^" << std::log2(cr::ExpInDoublesBound) << "\n" << std::flush;
}

TEST(ExpAgainstMpfr, EveryResultIsMpfrsCorrectlyRoundedDouble) {
    std::mt19937_64 source(20270105);
    FirstStageError firstStageError;
    std::vector<double> arguments(kPerRange);
    std::vector<double> expected(kPerRange);
    int mismatches = 0;
    Tally inRange;  // over every argument within the first stage's range
    for (const Range& range : kRanges) {
        std::uniform_real_distribution<double> uniform(range.low, range.high);
        for (double& x : arguments) {
            x = uniform(source);
            if (range.logarithmic) {
                x = (source() % 2 == 0 ? -1.0 : 1.0) * std::exp2(x);
            }
        }
        {
            DoubleRange mpfr;
            std::transform(arguments.begin(), arguments.end(), expected.begin(),
                           [&mpfr](double x) { return mpfr.Exp(x); });
        }
        Tally tally;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const double x = arguments[i];
            const std::uint64_t want = Bits(expected[i]);
            bool wrong = Bits(cr::Exp(x)) != want;
            const std::optional<double> first = cr::ExpInDoubles(x);
            const std::optional<double> second = cr::ExpInDoubleDoubles(x);
            wrong = wrong || (first && Bits(*first) != want) || (second && Bits(*second) != want);
            const bool withinFirst = x >= -745.1 && x < 709.78;
            for (Tally* counted : {&tally, withinFirst ? &inRange : nullptr}) {
                if (counted != nullptr) {
                    ++counted->arguments;
                    counted->firstDeclined += first ? 0 : 1;
                    counted->secondDeclined += first || second ? 0 : 1;
                }
            }
            // The first stage's error, measured on every 16th argument of its range.
            if (i % 16 == 0 && withinFirst) {
                tally.largestError =
                    std::max(tally.largestError, firstStageError(x, cr::ExpInDoublesUnrounded(x)));
            }
            if (wrong && ++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << "e^" << x << ": MPFR " << expected[i] << ", Exp "
                              << cr::Exp(x);
            }
        }
        EXPECT_LE(tally.largestError, cr::ExpInDoublesBound) << range.name;
        Report(range.name, tally);
        inRange.largestError = std::max(inRange.largestError, tally.largestError);
    }
    Report("every argument within the first stage's range, [-745.1, 709.78)", inRange);
    EXPECT_EQ(mismatches, 0);
}

// The analysis assumes each entry of the first stage's table is 2^(j/512) to 2^-106: the double
// nearest to it and the double nearest to the rest.
TEST(ExpAgainstMpfr, TheTableIsExact) {
    mpfr_t exact, rest;
    mpfr_init2(exact, 200);
    mpfr_init2(rest, 200);
    for (int j = 0; j < 512; ++j) {
        mpfr_set_si(exact, j, MPFR_RNDN);
        mpfr_div_2ui(exact, exact, 9, MPFR_RNDN);
        mpfr_ui_pow(exact, 2, exact, MPFR_RNDN);
        const double hi = mpfr_get_d(exact, MPFR_RNDN);
        mpfr_sub_d(rest, exact, hi, MPFR_RNDN);
        const double lo = mpfr_get_d(rest, MPFR_RNDN);
        EXPECT_EQ(cr::ExpInDoublesTableEntry(j), std::make_pair(hi, lo)) << "2^(" << j << "/512)";
    }
    mpfr_clear(exact);
    mpfr_clear(rest);
}

}  // namespace
}  // namespace orlimar
