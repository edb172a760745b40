// Small real systems solved in long double: the determinant polynomial's
// coefficients from its samples, a stage's least-squares normal equations.
#pragma once

namespace morvane::sim {

// Solves A x = b by Gaussian elimination with partial pivoting. `rows` holds
// n rows of n + 1 numbers, A's row and b's entry beside it; it is
// overwritten. False, and x untouched, when a pivot is exactly zero.
bool SolveByElimination(int n, long double* rows, long double* x);

}  // namespace morvane::sim
