/*
 * Converts the model's 24 x 24 arrays to Eigen matrices, runs Eigen's eigenvalue and LU solvers on
 * them, and hands back plain arrays and vectors. Eigenvalues and EigenPairs both sort with
 * ComesBefore, so callers may take the front element as the one of largest modulus. Multiply works
 * on the arrays directly, without Eigen.
 */
#include "dynamics/linear_algebra.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace orlimar {

namespace {

using Matrix24 = Eigen::Matrix<double, CellCount, CellCount, Eigen::RowMajor>;

Matrix24 ToEigen(const StepMatrix& matrix) {
    Matrix24 m;
    for (int i = 0; i < CellCount; ++i) {
        for (int k = 0; k < CellCount; ++k) {
            m(i, k) = matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
        }
    }
    return m;
}

}  // namespace

double Modulus(const Complex& z) {
    return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

bool ComesBefore(const Complex& a, const Complex& b) {
    const double ma = Modulus(a);
    const double mb = Modulus(b);
    if (ma != mb) {
        return ma > mb;
    }
    if (a.real() != b.real()) {
        return a.real() > b.real();
    }
    return a.imag() > b.imag();
}

std::vector<Complex> Eigenvalues(const StepMatrix& matrix) {
    // The false skips the eigenvectors, which this caller does not need.
    const Eigen::EigenSolver<Matrix24> solver(ToEigen(matrix), false);
    std::vector<Complex> values(CellCount);
    for (int i = 0; i < CellCount; ++i) {
        values[static_cast<std::size_t>(i)] = solver.eigenvalues()(i);
    }
    std::stable_sort(values.begin(), values.end(), ComesBefore);
    return values;
}

std::vector<EigenPair> EigenPairs(const StepMatrix& matrix) {
    // The complex eigenvectors are made here from the real pseudo-eigenvectors (a complex pair's
    // real and imaginary parts in two columns), with real divisions: Eigen's own complex ones
    // divide complex numbers through the compiler's general routine, several times slower than
    // everything else.
    const Eigen::EigenSolver<Matrix24> solver(ToEigen(matrix), true);
    const Matrix24 v = solver.pseudoEigenvectors();
    std::vector<EigenPair> pairs(CellCount);
    for (int i = 0; i < CellCount; ++i) {
        EigenPair& pair = pairs[static_cast<std::size_t>(i)];
        pair.value = solver.eigenvalues()(i);
        pair.vector.resize(CellCount);
        // The first of a pair has the positive imaginary part; the second is its conjugate.
        const bool complex = pair.value.imag() != 0.0;
        // Eigen lists a conjugate pair in neighbouring places, so comparing with the value just
        // before tells the second member from the first.
        const bool second = complex && i > 0 &&
                            pairs[static_cast<std::size_t>(i - 1)].value == std::conj(pair.value);
        const int re = second ? i - 1 : i;
        double squares = 0.0;
        for (int j = 0; j < CellCount; ++j) {
            const double a = v(j, re);
            // For a pair in columns 4 and 5, entry 4 becomes column 4 + i column 5 and entry 5
            // becomes column 4 - i column 5. A real eigenvalue uses its own column with imaginary
            // part 0.
            const double b = complex ? (second ? -v(j, i) : v(j, i + 1)) : 0.0;
            pair.vector[static_cast<std::size_t>(j)] = Complex(a, b);
            squares = (a * a + b * b) + squares;
        }
        const double norm = std::sqrt(squares);
        for (Complex& c : pair.vector) {
            // Scales to unit length by dividing the two parts separately; a vector of norm 0 is
            // left as it is rather than turned into NaN.
            c = norm > 0.0 ? Complex(c.real() / norm, c.imag() / norm) : c;
        }
    }
    // Sorting has to wait until the vectors are built, since the loop above relies on index i
    // matching the solver's column i.
    std::stable_sort(pairs.begin(), pairs.end(), [](const EigenPair& a, const EigenPair& b) {
        return ComesBefore(a.value, b.value);
    });
    return pairs;
}

PopulationArray Solve(const StepMatrix& matrix, const PopulationArray& rhs) {
    Eigen::Matrix<double, CellCount, 1> b;
    for (int i = 0; i < CellCount; ++i) {
        b(i) = rhs[static_cast<std::size_t>(i)];
    }
    const Eigen::Matrix<double, CellCount, 1> x = ToEigen(matrix).partialPivLu().solve(b);
    PopulationArray out{};
    for (int i = 0; i < CellCount; ++i) {
        out[static_cast<std::size_t>(i)] = x(i);
    }
    return out;
}

// The order of the factors matters: CycleMultipliers passes the newest Jacobian as `a` and the
// product so far as `b`. The result is built in a separate array, so assigning it back to one of
// the arguments works.
StepMatrix Multiply(const StepMatrix& a, const StepMatrix& b) {
    StepMatrix out{};
    for (std::size_t i = 0; i < CellCount; ++i) {
        for (std::size_t j = 0; j < CellCount; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < CellCount; ++k) {
                sum = a[i][k] * b[k][j] + sum;
            }
            out[i][j] = sum;
        }
    }
    return out;
}

}  // namespace orlimar
