#include "sim/trials/rank_select.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace morvane::sim {
namespace {

// The buckets a set's range is cut into: their counts stay in the first
// level cache.
constexpr int kBucketBits = 12;
// The wanted buckets are numbered in a byte.
constexpr std::size_t kMostRanks = 255;

// Bits that order as the values do: a positive value's with its sign bit
// set, a negative value's all inverted. Distinct for distinct values but for
// the zeros, which the caller keeps away.
std::uint64_t OrderKey(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

std::vector<double> BySelection(std::vector<double>& values, const std::vector<std::size_t>& ranks) {
  std::vector<double> found;
  for (std::size_t rank : ranks) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                     values.end());
    found.push_back(values[rank]);
  }
  return found;
}

}  // namespace

std::vector<double> ValuesAtRanks(std::vector<double>& values,
                                  const std::vector<std::size_t>& ranks) {
  if (values.empty() || ranks.empty()) return {};
  if (ranks.size() > kMostRanks) return BySelection(values, ranks);
  std::uint64_t low = ~std::uint64_t{0}, high = 0;
  bool zero = false;
  for (double v : values) {
    const std::uint64_t key = OrderKey(v);
    low = std::min(low, key);
    high = std::max(high, key);
    zero = zero || v == 0;
  }
  if (zero) return BySelection(values, ranks);
  const int width = std::bit_width(high - low);
  const int shift = std::max(0, width - kBucketBits);
  auto bucket = [&](double v) { return static_cast<std::size_t>((OrderKey(v) - low) >> shift); };
  std::vector<std::uint32_t> counts((std::size_t{1} << kBucketBits) + 1, 0);
  for (double v : values) ++counts[bucket(v)];
  // Each rank's bucket, and its rank among the values of that bucket: the
  // buckets counted up once, the ranks taken in ascending order.
  std::vector<std::size_t> order(ranks.size());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
  std::vector<std::size_t> in_bucket(ranks.size()), inside(ranks.size());
  std::size_t below = 0, b = 0;
  for (std::size_t r : order) {
    while (below + counts[b] <= ranks[r]) below += counts[b++];
    in_bucket[r] = b;
    inside[r] = ranks[r] - below;
  }
  // One pass gathers the wanted buckets' values, each bucket's in a list of its own.
  std::vector<std::uint8_t> list(counts.size(), 0);
  std::vector<std::vector<double>> members;
  for (std::size_t r = 0; r < ranks.size(); ++r)
    if (list[in_bucket[r]] == 0) {
      members.emplace_back();
      members.back().reserve(counts[in_bucket[r]]);
      list[in_bucket[r]] = static_cast<std::uint8_t>(members.size());
    }
  for (double v : values)
    if (const std::uint8_t l = list[bucket(v)]) members[l - 1u].push_back(v);
  std::vector<double> found(ranks.size());
  for (std::size_t r = 0; r < ranks.size(); ++r) {
    std::vector<double>& m = members[list[in_bucket[r]] - 1u];
    std::nth_element(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(inside[r]), m.end());
    found[r] = m[inside[r]];
  }
  return found;
}

}  // namespace morvane::sim
