#pragma once
// A signal a call would raise by itself turned into the call's error number.

#include "console/posix/signals_held.h"

namespace versewright {

// Holds one signal back for the lifetime of a call that would raise it itself
// (SIGPIPE for a write to a pipe nobody reads, SIGXFSZ for a write past the
// file-size limit), so that the call fails with its error number instead of
// ending the program. When the call says it raised the signal (`raised()`), a
// pending one that was not pending before is taken off again; any other stays
// pending and arrives when the old mask comes back, as one sent from outside
// should.
class signal_as_error {
 public:
  explicit signal_as_error(int signal_number) noexcept;
  ~signal_as_error();
  signal_as_error(const signal_as_error&) = delete;
  signal_as_error& operator=(const signal_as_error&) = delete;

  void raised() noexcept { drain_ = true; }

 private:
  int signal_number_;
  signals_held held_;
  bool was_pending_ = false;
  bool drain_ = false;
};

}  // namespace versewright
