#pragma once
// The linear algebra the dynamics need, over Eigen, which stays inside this layer's sources.
//
// Eigen is built here without vectorisation and without threads, so each result is one fixed
// sequence of double operations: the same bits on every processor and for any number of workers.

#include <complex>
#include <vector>

#include "model/jacobian.h"

namespace orlimar {

using Complex = std::complex<double>;

// |z| as sqrt(re^2 + im^2), which the processor rounds correctly (the C library's hypot is not
// the same code everywhere).
double Modulus(const Complex& z);

// The order eigenvalues are listed in: by modulus, largest first; equal moduli by real part,
// then imaginary part, largest first.
bool ComesBefore(const Complex& a, const Complex& b);

struct EigenPair {
    Complex value;
    std::vector<Complex> vector;  // 24 components, unit length
};

// The eigenvalues of a 24 x 24 matrix, in ComesBefore's order.
std::vector<Complex> Eigenvalues(const StepMatrix& matrix);

// The eigenvalues and eigenvectors, in the same order.
std::vector<EigenPair> EigenPairs(const StepMatrix& matrix);

// x with matrix * x = rhs (LU with partial pivoting); not finite where the matrix is singular.
PopulationArray Solve(const StepMatrix& matrix, const PopulationArray& rhs);

// a * b, each entry summed over k = 0 .. 23 in order.
StepMatrix Multiply(const StepMatrix& a, const StepMatrix& b);

}  // namespace orlimar
