#include "model/correct_maths.h"
#include "model/multiversion.h"

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace orlimar::cr {

namespace {

// ---- MPFR -------------------------------------------------------------------------------------

// One MPFR variable of a given precision, cleared when it goes out of scope.
class Mpfr {
  public:
    explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    ~Mpfr() { mpfr_clear(value_); }

    mpfr_ptr get() { return value_; }

  private:
    mpfr_t value_;
};

// A double's significand has 53 bits; the subnormal grid is 2^-1074; a value of MPFR exponent e
// lies in [2^(e-1), 2^e), so normal doubles have e >= -1021.
constexpr mpfr_prec_t kDoubleBits = 53;
constexpr long kGridExponent = -1074;
constexpr long kSmallestNormalExponent = -1021;

// The double nearest to f's exact value; f(result) evaluates it by MPFR at result's precision,
// rounded to nearest, and returns MPFR's ternary value.
//
// Above the subnormal range the 53-bit result is already a double. Below it, the grid 2^-1074
// holds only e + 1074 bits of a value of exponent e, and rounding first to 53 bits and then to
// the grid could round twice; so the value is computed again at exactly the bits the grid holds,
// which MPFR rounds once. Rounding to nearest never leaves the exact value's binade except upwards
// onto its power of two, which the grid always holds, so at most one more evaluation settles a
// binade guessed one too high. Below half the smallest subnormal the answer is 0 or 2^-1074,
// decided by the sign of the rounding error at the midpoint.
template <class F>
double NearestDoubleKeepingCaches(F f) {
    mpfr_prec_t bits = kDoubleBits;
    for (;;) {
        Mpfr value(bits);
        const int ternary = f(value.get());  // the sign of the rounded value minus the exact one
        if (!mpfr_regular_p(value.get())) {
            return mpfr_get_d(value.get(), MPFR_RNDN);  // zero, infinity or NaN
        }
        const long exponent = mpfr_get_exp(value.get());
        if (bits == kDoubleBits && exponent >= kSmallestNormalExponent) {
            // A double, or beyond the largest double, where rounding to nearest gives infinity.
            return mpfr_get_d(value.get(), MPFR_RNDN);
        }
        const long gridBits = exponent - kGridExponent;  // bits of the grid in this binade
        const bool powerOfTwo = mpfr_cmp_si_2exp(value.get(), mpfr_sgn(value.get()),
                                                 static_cast<mpfr_exp_t>(exponent - 1)) == 0;
        if (gridBits < 1) {
            // |value| < 2^-1074: below the midpoint 2^-1075 it is 0, above it 2^-1074; at the
            // midpoint itself the exact value lies on the side the rounding error says (an exact
            // midpoint goes to the even 0).
            const double sign = mpfr_sgn(value.get()) < 0 ? -1.0 : 1.0;
            const double smallest = std::numeric_limits<double>::denorm_min();
            if (gridBits < 0) {
                return sign * 0.0;
            }
            if (!powerOfTwo) {
                return sign * smallest;
            }
            const bool aboveMidpoint = sign > 0 ? ternary < 0 : ternary > 0;
            return aboveMidpoint ? sign * smallest : sign * 0.0;
        }
        if (bits <= gridBits || powerOfTwo) {
            return mpfr_get_d(value.get(), MPFR_RNDN);  // on the grid: exact
        }
        bits = static_cast<mpfr_prec_t>(gridBits);
    }
}

// MPFR keeps the constants it has computed (pi, log 2, log 10) and memory it has freed, per
// thread; a thread that ends without releasing them would lose them. Every thread that evaluates
// anything here releases them as it ends (the main thread at exit), once and not after every
// evaluation, since computing the constants again would cost several times the evaluation.
struct ReleasedAtThreadExit {
    ~ReleasedAtThreadExit() { mpfr_mp_memory_cleanup(); }
};

template <class F>
double NearestDouble(F f) {
    thread_local const ReleasedAtThreadExit release;  // no state: only the hook
    static_cast<void>(release);
    return NearestDoubleKeepingCaches(f);
}

// e^x, sin x, ... of a double argument, as NearestDouble wants them.
template <int (*Function)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>
double OfDouble(double x) {
    return NearestDouble([x](mpfr_ptr result) {
        Mpfr argument(kDoubleBits);
        mpfr_set_d(argument.get(), x, MPFR_RNDN);  // exact
        return Function(result, argument.get(), MPFR_RNDN);
    });
}

// ---- The fast exponential ------------------------------------------------------------------
//
// e^x = 2^k * 2^(j/64) * e^r with n = nearest(x * 64 / ln 2), j = n mod 64, k = (n - j) / 64 and
// r = x - n ln2/64, |r| <= 0.00542 (plus a trace).
//
// r is formed as a double-double: ln2/64 = L1 + L2 + L3 to 2^-157 (2^-141 after multiplying by
// |n| < 2^16). L1 has 36 significant bits, so n * L1 is exact; x - n * L1 is exact too, since both
// are multiples of min(ulp(x), 2^-42) and the difference, below 2^-7, has room for it (when
// ulp(x) < 2^-60, |x| is below ln2/128 and n is 0). k * L2 split exactly into two doubles and
// n * L3 rounded once leave an absolute error below 2^-106 in r.
//
// e^r is its Taylor polynomial of degree 8; the remainder, below |r|^9 / 9! * 1.006, is under
// 2^-86 relative to e^r. The terms from r^5 on (below 2^-39) are summed in plain doubles with
// r rounded to a double, adding less than 2^-92; the rest by Horner's rule in double-double
// arithmetic: five sums and four products, each with a relative error below 3u^2 or 7u^2
// (u = 2^-53; Joldes, Muller and Popescu, "Tight and rigorous error bounds for basic building
// blocks of double-word arithmetic", 2017), never cancelling (|r| is tiny beside each
// coefficient), together below 2^-99. The table's 2^(j/64) are double-doubles to 2^-107, and the
// last product adds 7u^2. Altogether the double-double result is within 2^-85 of 2^(j/64) e^r,
// relatively; the rounding test below allows 2^-78.
//
// The result h + l (|l| <= half an ulp of h) rounds to h whenever every value within the bound of
// h + l lies strictly between the midpoints around h; otherwise MPFR decides. With k in
// [-1021, 1022] and h in [0.99, 2.02), h * 2^k is a normal double and the scaling exact.

struct DoubleDouble {
    double hi;
    double lo;
};

DoubleDouble TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble FastTwoSum(double a, double b) {  // exponent of a >= exponent of b
    const double s = a + b;
    return {s, b - (s - a)};
}

DoubleDouble TwoProduct(double a, double b) {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};  // exact: the fused product's error is a double
}

DoubleDouble Add(DoubleDouble x, DoubleDouble y) {  // AccurateDWPlusDW
    const DoubleDouble s = TwoSum(x.hi, y.hi);
    const DoubleDouble t = TwoSum(x.lo, y.lo);
    const DoubleDouble v = FastTwoSum(s.hi, s.lo + t.hi);
    return FastTwoSum(v.hi, t.lo + v.lo);
}

DoubleDouble Multiply(DoubleDouble x, DoubleDouble y) {  // DWTimesDW with fused multiply-adds
    const DoubleDouble c = TwoProduct(x.hi, y.hi);
    const double low = std::fma(x.lo, y.hi, std::fma(x.hi, y.lo, x.lo * y.lo));
    return FastTwoSum(c.hi, c.lo + low);
}

constexpr double kSixtyFourOverLn2 = 0x1.71547652b82fep+6;
constexpr double kLn2Over64Part1 = 0x1.62e42fefap-7;
constexpr double kLn2Over64Part2 = 0x1.cf79abc9e3b3ap-46;
constexpr double kLn2Over64Part3 = -0x1.ff0342542fc33p-100;

// 1/n! for n = 0 .. 4 as double-doubles, for n = 5 .. 8 as doubles.
constexpr DoubleDouble kInverseFactorial[] = {
    {0x1p+0, 0.0},
    {0x1p+0, 0.0},
    {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
};
constexpr double kInverseFactorial5 = 0x1.1111111111111p-7;
constexpr double kInverseFactorial6 = 0x1.6c16c16c16c17p-10;
constexpr double kInverseFactorial7 = 0x1.a01a01a01a01ap-13;
constexpr double kInverseFactorial8 = 0x1.a01a01a01a01ap-16;

// 2^(j/64) for j = 0 .. 63 as double-doubles.
constexpr DoubleDouble kPowersOfTwo[64] = {
    {0x1p+0, 0.0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

constexpr double kRelativeBound = 0x1p-78;

}  // namespace

// The clone for processors with fused multiply-add computes the same exact products faster.
ORLIMAR_CLONES("arch=x86-64-v3", "default") std::optional<double> FastExp(double x) {
    // Outside this range the result may not be a normal double (or x may be NaN).
    if (!(x > -707.0 && x < 709.0)) {
        return std::nullopt;
    }
    const double nearest = std::nearbyint(x * kSixtyFourOverLn2);
    const double s = x - nearest * kLn2Over64Part1;
    const DoubleDouble p = TwoProduct(nearest, kLn2Over64Part2);
    const DoubleDouble t = TwoSum(s, -p.hi);
    const DoubleDouble r = FastTwoSum(t.hi, (t.lo - p.lo) - nearest * kLn2Over64Part3);

    const double tail =
        (((kInverseFactorial8 * r.hi + kInverseFactorial7) * r.hi + kInverseFactorial6) * r.hi +
         kInverseFactorial5) *
        r.hi;
    DoubleDouble sum = Add(kInverseFactorial[4], {tail, 0.0});
    for (int i = 3; i >= 0; --i) {
        sum = Add(Multiply(sum, r), kInverseFactorial[i]);
    }
    const auto n = static_cast<std::int64_t>(nearest);
    sum = Multiply(kPowersOfTwo[n & 63], sum);

    // The gap to the neighbour on l's side: one ulp of h, or half of one below a power of two.
    const double h = sum.hi;
    const auto bits = std::bit_cast<std::uint64_t>(h);
    const std::uint64_t exponent = bits >> 52;  // h is positive and normal
    double gap = std::bit_cast<double>((exponent - 52) << 52);
    if (sum.lo < 0.0 && (bits & ((std::uint64_t{1} << 52) - 1)) == 0) {
        gap *= 0.5;
    }
    if (!(std::fabs(sum.lo) + h * kRelativeBound < gap * 0.5)) {
        return std::nullopt;
    }
    const std::int64_t k = n >> 6;  // floor(n / 64)
    return h * std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

double ExpFromMpfr(double x) {
    return OfDouble<mpfr_exp>(x);
}

double Exp(double x) {
    if (const std::optional<double> fast = FastExp(x)) {
        return *fast;
    }
    return ExpFromMpfr(x);
}

double Log(double x) {
    return OfDouble<mpfr_log>(x);
}

double Log10(double x) {
    return OfDouble<mpfr_log10>(x);
}

double Log2(double x) {
    return OfDouble<mpfr_log2>(x);
}

double Sin(double x) {
    return OfDouble<mpfr_sin>(x);
}

double Cos(double x) {
    return OfDouble<mpfr_cos>(x);
}

double Erfc(double x) {
    return OfDouble<mpfr_erfc>(x);
}

double Pow(double x, double y) {
    return NearestDouble([x, y](mpfr_ptr result) {
        Mpfr base(kDoubleBits);
        Mpfr exponent(kDoubleBits);
        mpfr_set_d(base.get(), x, MPFR_RNDN);
        mpfr_set_d(exponent.get(), y, MPFR_RNDN);
        return mpfr_pow(result, base.get(), exponent.get(), MPFR_RNDN);
    });
}

std::string Description() {
    return std::string("correctly rounded (MPFR ") + mpfr_get_version() + ")";
}

}  // namespace orlimar::cr
