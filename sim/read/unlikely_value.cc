#include "sim/read/unlikely_value.h"

#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

constexpr double kLargestLikelyFarads = 1e-3;
constexpr double kSmallestLikelyPartOhms = 1;
constexpr const char* kMilliNotMega = " (M is milli: write MEG for mega)";

const char* UnitWord(Unit unit) {
  switch (unit) {
    case Unit::kOhm:
      return " ohm";
    case Unit::kFarad:
      return " F";
    case Unit::kHertz:
      return " Hz";
    case Unit::kVoltPerMicrosecond:
      return " V/us";
    case Unit::kNone:
      break;
  }
  return "";
}

}  // namespace

std::optional<std::string> UnlikelyValueWarning(std::string_view written,
                                                std::string_view value_text, double value,
                                                Unit unit, ValueUse use) {
  // Most values have no M at all, and need not be taken apart.
  const bool milli =
      value_text.find_first_of("mM") != std::string_view::npos && HasMilliSuffix(value_text);
  // Worded only for a warning: a file of likely values costs no number text.
  auto reads = [&] {
    return std::string(written) + " reads as " + ShortText(value) + UnitWord(unit);
  };
  switch (unit) {
    case Unit::kFarad: {
      if (!(value > kLargestLikelyFarads)) return std::nullopt;
      const bool bare = ParseNumber(Trim(value_text)).has_value();
      return reads() + ", above 1 mF" +
             (milli  ? " (M is milli)"
              : bare ? " (without n, u or p it is in farads)"
                     : "");
    }
    case Unit::kOhm:
      if (use == ValueUse::kFilterPart && value < kSmallestLikelyPartOhms)
        return reads() + ", below 1 ohm" + (milli ? kMilliNotMega : "");
      if (milli) return reads() + kMilliNotMega;
      return std::nullopt;
    case Unit::kHertz:
    case Unit::kNone:
      if (milli) return reads() + kMilliNotMega;
      return std::nullopt;
    case Unit::kVoltPerMicrosecond:  // 500m is half a volt a microsecond, as meant
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace morvane::sim
