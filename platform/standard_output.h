#pragma once

namespace morvane {

// CloseStandardOutput's answer when an earlier write failed and the stream
// kept no cause.
inline constexpr int kCauseNotKept = -1;

// The one check of both programs' last step: flushes and closes standard
// output and tells whether everything written to it went through, so that a
// full disk or a closed pipe is not passed over in silence. 0 when it did;
// otherwise the errno of the loss, or kCauseNotKept. A standard output that
// was closed from the start and never written to is no loss; nor is a close
// that a signal interrupted, which on Linux closes the descriptor all the
// same.
int CloseStandardOutput();

// The designer's last step: CloseStandardOutput, and on a loss a message on
// standard error and 1 (or `status` when that already tells of a failure);
// otherwise `status`.
int FinishStandardOutput(int status);

}  // namespace morvane
