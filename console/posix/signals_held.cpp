/*
 * Builds signal sets and blocks them for the calling thread, saving the old mask.
 */
#include "console/posix/signals_held.h"

#include <pthread.h>

namespace versewright {

sigset_t every_signal() noexcept {
  sigset_t all;
  sigfillset(&all);
  return all;
}

sigset_t just_signal(int signal_number) noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  return set;
}

signals_held::signals_held(const sigset_t& signals) noexcept
    : held_(pthread_sigmask(SIG_BLOCK, &signals, &previous_) == 0) {}

void signals_held::release() noexcept {
  if (!held_) return;
  // Cleared first, so the destructor does nothing after an explicit release().
  held_ = false;
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace versewright
