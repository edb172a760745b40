#include "design/butterworth_table.h"

#include <array>
#include <stdexcept>

#include "values/series.h"

namespace morvane {

namespace {
constexpr std::array<std::string_view, 4> kRows = {
    " 1.413, 0, 0, 0",
    " 0.7649,1.847, 0, 0",
    " 0.5174, 1.931, 1.414, 0",
    " 0.3901, 1.662, 1.961, 1.111",
};
}  // namespace

std::span<const std::string_view> ButterworthRows() { return kRows; }

ButterworthTable::ButterworthTable(std::span<const std::string_view> rows) {
  for (size_t n = 0; n < rows.size() && n < 4; ++n) {
    const std::vector<float> values = ReadDecimalRow(rows[n]);
    if (values.size() != 4) throw std::logic_error("a damping table row holds four values");
    for (size_t k = 0; k < 4; ++k) entry_[n + 1][k + 1] = values[k];
  }
}

}  // namespace morvane
