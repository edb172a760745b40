// The values at a few ranks of many numbers, as a selection (std::nth_element)
// would find them, without its branches: the trials' gains are random, and
// a partition's comparisons on random numbers are mispredicted about half
// the time.
#pragma once

#include <cstddef>
#include <vector>

namespace morvane::sim {

// values sorted ascending would hold these at ranks[i] (each below
// values.size(), in any order). `values` must hold no NaN; it may be
// reordered.
// The values are counted into buckets of their order-preserving bits over
// their own range, and only the few values of each wanted bucket are then
// selected among. A set with a zero (+0 and -0 compare equal, so a selection
// may give either) is selected by nth_element itself.
std::vector<double> ValuesAtRanks(std::vector<double>& values,
                                  const std::vector<std::size_t>& ranks);

}  // namespace morvane::sim
