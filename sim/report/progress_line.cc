/*
 * Keeps one terminal line up to date by starting each write with a carriage return, and blanks it
 * on destruction only if something was drawn.
 */
#include "sim/report/progress_line.h"

#include <ostream>
#include <string>

namespace morvane::sim {

ProgressLine::ProgressLine(std::ostream& err, bool terminal, std::chrono::milliseconds delay,
                           const char* what, const char* unit)
    : err_(err), terminal_(terminal), shown_from_(Clock::now() + delay), what_(what), unit_(unit) {}

ProgressLine::~ProgressLine() {
  if (shown_) err_ << "\r" << std::string(60, ' ') << "\r" << std::flush;
}

void ProgressLine::operator()(std::int64_t done, std::int64_t total) {
  if (!terminal_ || Clock::now() < shown_from_) return;
  shown_ = true;
  // A total of zero shows 100 %, which avoids a division by zero.
  err_ << "\r" << what_ << ": " << done << " of " << total << " " << unit_ << " ("
       << (total ? 100 * done / total : 100) << " %)   " << std::flush;
}

}  // namespace morvane::sim
