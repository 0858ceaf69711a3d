#pragma once
// Holding signals back: the one way the program changes its signal mask.

#include <csignal>

namespace versewright {

// Every signal that can be held back.
sigset_t every_signal() noexcept;
// Only `signal_number`.
sigset_t just_signal(int signal_number) noexcept;

// Holds `signals` back (pthread_sigmask) for its lifetime, or until release();
// then the mask from before comes back, and a signal that came meanwhile is
// delivered.
class signals_held {
 public:
  explicit signals_held(const sigset_t& signals) noexcept;
  ~signals_held() { release(); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

  // Whether the mask was changed (pthread_sigmask fails only for a bad argument).
  bool held() const noexcept { return held_; }
  // The mask from before, to wait with (ppoll, sigsuspend) so that a signal
  // held back here ends the wait.
  const sigset_t& previous() const noexcept { return previous_; }
  void release() noexcept;

 private:
  sigset_t previous_{};
  bool held_ = false;
};

}  // namespace versewright
