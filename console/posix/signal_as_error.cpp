/*
 * Blocks a signal, notes whether it was already pending, and on destruction discards one the
 * guarded call raised.
 */
#include "console/posix/signal_as_error.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace versewright {

signal_as_error::signal_as_error(int signal_number) noexcept
    : signal_number_(signal_number), held_(just_signal(signal_number)) {
  // One already pending before we started is not ours to drain.
  sigset_t pending;
  sigemptyset(&pending);
  was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, signal_number_) == 1;
}

signal_as_error::~signal_as_error() {
  if (!held_.held() || !drain_ || was_pending_) return;
  const sigset_t only = just_signal(signal_number_);
  const timespec no_wait{0, 0};
  // Runs before held_ is destroyed, so the signal is still blocked; the zero timeout keeps this
  // from waiting.
  while (sigtimedwait(&only, nullptr, &no_wait) < 0 && errno == EINTR) {
  }
}

}  // namespace versewright
