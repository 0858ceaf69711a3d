#pragma once
// The state the signal handlers share with the rest of the program, all of it
// here, so that whatever a handler can reach is seen in one place.
//
// The rule for everything a handler runs (signal_handlers.cpp, and the pieces
// of terminal_mode.cpp and job_control.cpp it calls): only calls POSIX lists as
// safe inside a handler, and only the variables below, each either a
// `volatile std::sig_atomic_t` or a lock-free atomic, or (the saved settings,
// the descriptors) written before the handlers are installed. Concretely: write
// fixed strings to a descriptor that is still open (made non-blocking with fcntl
// for the moment, and waited on with poll against clock_gettime, so a terminal
// that takes nothing cannot hold them), look at the foreground (tcgetpgrp,
// getpgrp), read and set the terminal's settings (tcgetattr, tcsetattr,
// tcflush) with a copy saved beforehand, unlink the plan's temporary file, set
// handlers and the signal mask (sigaction, pthread_sigmask), and raise the signal
// again. Nothing allocates, nothing locks.

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <termios.h>

namespace versewright::handler_state {

// Where the screens go, -1 once it is closed.
inline volatile std::sig_atomic_t screen_fd = -1;
// The terminal whose settings the program changes, -1 for none.
inline int mode_fd = -1;
// The settings to give back.
inline termios saved_mode{};
inline volatile std::sig_atomic_t mode_applied = 0;
// Continued in the background: whatever the shell has set stays until the
// program holds the foreground again and reads.
inline volatile std::sig_atomic_t mode_stale = 0;
// The terminal is given back for good: a stop and continue no longer takes it.
inline volatile std::sig_atomic_t closing = 0;
inline volatile std::sig_atomic_t at_line_start = 1;
// The flag for the flow, taken with an exchange so no notice falls between a
// read and a clear.
inline std::atomic<int> screen_lost{0};
// Continued in the background: the screen is the shell's from then on. Brought
// to the foreground while still running, as fg does to a job that bg sent on,
// the program gets no signal at all; the flow finds it out when it looks.
inline std::atomic<int> screen_given_away{0};
// Counts every continue, so a stop that the system dropped can be told apart.
inline std::atomic<int> continues{0};
// Time spent stopped, on the monotonic clock.
inline std::atomic<std::int64_t> stopped_ns{0};

static_assert(std::atomic<int>::is_always_lock_free, "the handlers set these flags");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the stop handler updates this counter");

inline std::int64_t monotonic_ns() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace versewright::handler_state
