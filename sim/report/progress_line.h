// A progress line for runs long enough to wonder about, on a terminal only.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace morvane::sim {

// "WHAT: DONE of TOTAL UNIT (P %)" on `err`, drawn again over itself at each
// call once `delay` has passed since the line was made, and wiped when it
// goes, so that the report starts on a clean line. Nothing at all when `err`
// is not a terminal: a log or a pipe gets no carriage returns.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool terminal, std::chrono::milliseconds delay, const char* what,
               const char* unit);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void operator()(std::int64_t done, std::int64_t total);

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool terminal_;
  Clock::time_point shown_from_;
  const char* what_;
  const char* unit_;
  bool shown_ = false;
};

}  // namespace morvane::sim
