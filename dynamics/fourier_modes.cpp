/*
 * Finds which Fourier mode of the 24-cell ring each eigenvector of the homogeneous state's
 * Jacobian lies in most, and files its eigenvalue under that mode. AnalyseModes finds the state
 * first, then passes each vector from EigenPairs to ModeShares. EigenPairs' order is kept in the
 * result, because the front eigenvalue decides the predicted cluster count.
 */
#include "dynamics/fourier_modes.h"

#include "model/correct_maths.h"

namespace orlimar {

namespace {

// cos and sin of 2 pi n / 24, n = 0 .. 23, correctly rounded from the double nearest pi / 12.
struct FourierTable {
    std::array<double, CellCount> cos;
    std::array<double, CellCount> sin;
};

FourierTable MakeFourierTable() {
    constexpr double kTwelfthOfPi = 0.26179938779914941;
    FourierTable table;
    for (int n = 0; n < CellCount; ++n) {
        table.cos[static_cast<std::size_t>(n)] = cr::Cos(n * kTwelfthOfPi);
        table.sin[static_cast<std::size_t>(n)] = cr::Sin(n * kTwelfthOfPi);
    }
    return table;
}

// Built on the first call and reused by later ones; the language runs the initialisation once even
// when threads arrive together.
const FourierTable& Fourier() {
    static const FourierTable table = MakeFourierTable();
    return table;
}

}  // namespace

std::array<double, ModeCount> ModeShares(const std::vector<Complex>& vector) {
    const FourierTable& table = Fourier();
    // |sum_j v_j e^(-2 pi i n j / 24)|^2 for n = 0 .. 23.
    std::array<double, CellCount> power{};
    for (int n = 0; n < CellCount; ++n) {
        double re = 0.0;
        double im = 0.0;
        for (int j = 0; j < CellCount; ++j) {
            // The angles repeat after 24, so the product wraps into the table: n = j = 23 gives
            // 529, which is entry 1.
            const std::size_t angle = static_cast<std::size_t>((n * j) % CellCount);
            const Complex v = vector[static_cast<std::size_t>(j)];
            // v * (cos - i sin)
            re = (v.real() * table.cos[angle] + v.imag() * table.sin[angle]) + re;
            im = (v.imag() * table.cos[angle] - v.real() * table.sin[angle]) + im;
        }
        power[static_cast<std::size_t>(n)] = re * re + im * im;
    }
    std::array<double, ModeCount> shares{};
    double total = 0.0;
    for (double p : power) {
        total = p + total;
    }
    for (int m = 0; m < ModeCount; ++m) {
        const std::size_t mode = static_cast<std::size_t>(m);
        // Mode 5 takes power[5] + power[19]. Modes 0 and 12 have no separate partner: the sum
        // would read past the end for 0 and count 12 twice.
        const double both = m == 0 || m == 12 ? power[mode] : power[mode] + power[CellCount - mode];
        // A zero vector, or a total that is NaN, gives shares of 0 throughout, which the caller's
        // search then assigns to mode 0.
        shares[mode] = total > 0.0 ? both / total : 0.0;
    }
    return shares;
}

ModeAnalysis AnalyseModes(const ModelParams& params) {
    ModeAnalysis analysis;
    analysis.params = params;
    analysis.growth.fill(std::numeric_limits<double>::quiet_NaN());
    const StepDerivative derivative(params);
    analysis.homogeneous = FindHomogeneousState(derivative);
    if (!analysis.homogeneous.Found()) {
        return analysis;
    }
    const std::vector<EigenPair> pairs =
        EigenPairs(derivative.Jacobian(analysis.homogeneous.population));
    for (const EigenPair& pair : pairs) {
        const std::array<double, ModeCount> shares = ModeShares(pair.vector);
        int mode = 0;
        for (int m = 1; m < ModeCount; ++m) {
            if (shares[static_cast<std::size_t>(m)] > shares[static_cast<std::size_t>(mode)]) {
                mode = m;
            }
        }
        analysis.eigenvalues.push_back({pair.value, mode});
        double& growth = analysis.growth[static_cast<std::size_t>(mode)];
        const double modulus = Modulus(pair.value);
        // NaN marks a mode still without an eigenvalue; a plain comparison with it is false, so
        // the first modulus needs its own test.
        if (std::isnan(growth) || modulus > growth) {
            growth = modulus;
        }
    }
    if (!analysis.eigenvalues.empty() && analysis.Leading() > 1.0) {
        analysis.predictedClusters = analysis.eigenvalues.front().mode;
    }
    return analysis;
}

}  // namespace orlimar
