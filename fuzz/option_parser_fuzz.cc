// morvane-sim's command line on any arguments, NUL-separated in the input:
// it is taken, or refused with an OptionsError that says where to look;
// nothing else escapes, and what is taken lies within the documented ranges.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sim/read/errors.h"
#include "sim/read/options.h"
#include "sim/read/sweep_points.h"

namespace morvane {
namespace {

using sim::Options;

// Cuts the input at each NUL, so n separators give n + 1 arguments: "a", NUL, "b" gives two, and a
// trailing NUL adds an empty one. Empty input gives a single empty argument, not an empty list.
std::vector<std::string> Arguments(std::string_view input) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // The test is <= so that the empty piece after a final NUL is kept. The last piece sets start to
  // size + 1, which ends the loop.
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    arguments.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// Runs only on options that ParseOptions returned. Several fields may also hold a value outside
// their range, such as 0 or -1, which is let through by name.
void CheckTaken(const Options& o) {
  FuzzCheck(o.help || o.version || o.plan || !o.input.empty(),
            "a taken command line names its circuit file");
  FuzzCheck(!o.plan || o.input.empty(), "--plan takes no circuit file");
  for (const std::optional<sim::MaskRequirement>& mask : {o.mask, o.plan}) {
    if (!mask) continue;
    // A NaN fails these comparisons, so only the gain, which may have either sign, needs a
    // finiteness test of its own.
    FuzzCheck(mask->fp > 0 && mask->fs > 0 && mask->fp != mask->fs, "a mask's edges apart, above 0");
    FuzzCheck(mask->ap > 0 && mask->as > mask->ap, "a mask's limits above 0, as above ap");
    FuzzCheck(std::isfinite(mask->gain_db), "a mask's gain finite");
  }
  for (double t : {o.resistor_tolerance, o.capacitor_tolerance})
    FuzzCheck(t == -1 || (t >= 0 && t <= 0.5), "a tolerance as tagged, or 0 to 50 %");
  FuzzCheck(o.trials >= 0 && o.trials <= 100000000, "--trials within 0 to 1e8");
  FuzzCheck(o.spread_trials >= 0 && o.spread_trials <= 10000000, "--spread-trials within 0 to 1e7");
  FuzzCheck(o.threads == 0 || (o.threads >= 1 && o.threads <= 1024), "--threads within 1 to 1024");
  // 2^53 is the limit up to which a double holds every whole number exactly.
  FuzzCheck(o.seed <= 9007199254740992u, "--seed within 0 to 2^53");
  FuzzCheck(o.sweep.points == 0 || (o.sweep.points >= sim::kFewestSweepPoints &&
                                    o.sweep.points <= sim::kMostSweepPoints),
            "--points within 2 to 100000");
  for (double hz : {o.sweep.from, o.sweep.to})
    FuzzCheck(hz == 0 || sim::InSolvableRange(hz), "--from and --to within the solver's range");
  for (double value : {o.gbw, o.cin, o.source_ohms, o.load_ohms})
    FuzzCheck(value >= 0, "no negative physical value");
  const sim::PartRanges& r = o.ranges;
  FuzzCheck(r.r_low > 0 && r.r_low < r.r_high && r.c_low > 0 && r.c_low < r.c_high,
            "part ranges rise");
}

}  // namespace
}  // namespace morvane

// Only OptionsError is caught. Any other exception leaves this function and ends the run as a
// finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments =
      morvane::Arguments(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const morvane::sim::Options options = morvane::sim::ParseOptions(arguments);
    morvane::CheckTaken(options);
  } catch (const morvane::sim::OptionsError& error) {
    const std::string_view message = error.what();
    const std::string_view pointer = " (see morvane-sim --help)";
    // The length is compared first because the subtraction is unsigned and would wrap on a shorter
    // message. Being strictly longer also means that some text must precede the pointer.
    morvane::FuzzCheck(message.size() > pointer.size() &&
                           message.substr(message.size() - pointer.size()) == pointer,
                       "a refusal says where to look");
  }
  return 0;
}
