#pragma once
// The linear modes of the homogeneous state: the Jacobian's eigenvalues there, each assigned to
// the Fourier mode its eigenvector lies in most.
//
// On an even ring the Jacobian at p_i = c would be circulant, its eigenvectors the Fourier modes
// cos(2 pi m j / 24) and sin(2 pi m j / 24), m = 0 .. 12, and an eigenvalue of modulus above 1
// would make mode m grow: m humps round the ring, m clusters. Our slightly uneven ring mixes the
// modes a little, so each eigenvector is assigned to the mode that holds the largest share of
// its squared length (m and 24 - m together; the lower m on a tie).

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "dynamics/homogeneous.h"
#include "dynamics/linear_algebra.h"
#include "model/model_params.h"

namespace orlimar {

inline constexpr int ModeCount = 13;  // m = 0 .. 12

struct ModeEigenvalue {
    Complex value;
    int mode = 0;
};

struct ModeAnalysis {
    ModelParams params;
    HomogeneousState homogeneous;
    // The 24 eigenvalues in ComesBefore's order (linear_algebra.h), when the state was found.
    std::vector<ModeEigenvalue> eigenvalues;
    // Per mode, the largest modulus of its eigenvalues: its growth factor per step. NaN for a mode
    // no eigenvector was assigned to, and for every mode without a homogeneous state.
    std::array<double, ModeCount> growth;
    // The mode of the eigenvalue of largest modulus when that modulus is above 1, else 0 (also
    // without a homogeneous state).
    int predictedClusters = 0;
    double Leading() const {
        return eigenvalues.empty() ? std::numeric_limits<double>::quiet_NaN()
                                   : Modulus(eigenvalues.front().value);
    }
};

// The share of `vector`'s squared length in each Fourier mode.
std::array<double, ModeCount> ModeShares(const std::vector<Complex>& vector);

ModeAnalysis AnalyseModes(const ModelParams& params);

}  // namespace orlimar
