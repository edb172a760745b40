// Small dense real linear systems, factored once and solved for many
// right-hand sides: LU with row equilibration and partial pivoting, for the
// time steps of a transient, whose matrix stays the same from step to step.
#pragma once

#include <vector>

namespace morvane::sim {

class RealLu {
 public:
  // Factors the n x n row-major matrix `a`; false when it is singular to
  // working precision.
  bool Factor(int n, std::vector<double> a);
  int size() const { return n_; }
  // b := A^-1 b, in place, for a vector of size().
  void Solve(double* b) const;

 private:
  int n_ = 0;
  std::vector<double> lu_, scale_;
  std::vector<int> pivot_;
};

}  // namespace morvane::sim
