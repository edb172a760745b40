// Stability of a section of high order from its matrix pencil G + s C.
#pragma once

#include <vector>

#include "sim/solve/dense_lu.h"

namespace morvane::sim {

// True when every finite natural frequency of the section, the roots of
// det(G + s C) = 0, lies in the open left half-plane. `g` and `c` are its
// n x n matrices, row-major; w_scale (rad/s) is near the circuit's own
// frequencies. Roots beyond 1e10 w_scale are taken as infinite: they stand
// for unknowns without dynamics (source rows, nodes without capacitors).
// For orders where fitting the determinant polynomial loses its accuracy.
bool PencilStable(int n, const std::vector<double>& g, const std::vector<double>& c,
                  double w_scale);

}  // namespace morvane::sim
