// e^A of a small dense real matrix, for stepping a linear system exactly
// from one sample to the next.
#pragma once

#include <vector>

namespace morvane::sim {

// `a` is n x n, row-major; so is the result. By scaling and squaring: A
// halved until its 1-norm is at most 1/2, a Taylor series of degree 18
// there (its remainder below 1e-21 of the norm), squared back up.
std::vector<double> MatrixExponential(int n, const std::vector<double>& a);

}  // namespace morvane::sim
