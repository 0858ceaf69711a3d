#pragma once
// The state the signal handlers share with the rest of the program, all of it
// here, so that whatever a handler can reach is seen in one place.
//
// The handlers only give the terminal back and record what happened; taking
// the terminal again is the flow's, at its one look before each read and each
// draw (job_control.h). So the rule for everything a handler runs
// (signal_handlers.cpp, and the pieces of terminal_mode.cpp and
// job_control.cpp it calls) is: only calls POSIX lists as safe inside a
// handler, and only the variables below, each a `volatile std::sig_atomic_t`,
// a lock-free atomic, or written before the handlers are installed (the
// descriptors) or while every signal is held (the saved settings).
// Concretely: look at the foreground (tcgetpgrp, getpgrp); when the program
// holds it, write fixed strings to the program's own descriptor on the
// terminal, non-blocking on an open file description of its own, waited on
// with poll against clock_gettime so a terminal that takes nothing cannot hold
// them, and set the saved settings again (tcsetattr, tcflush); unlink the
// plan's temporary file; set handlers and the signal mask (sigaction,
// pthread_sigmask); raise the signal again. Nothing allocates, nothing locks,
// and nothing changes the flags of a descriptor the program inherited: the
// shell and its other jobs share those.

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <termios.h>

namespace versewright::handler_state {

// Where the screens go, and what the foreground is asked of; -1 once closed.
inline volatile std::sig_atomic_t screen_fd = -1;
// The program's own descriptor on that terminal, for the handlers' writes; -1
// when none could be opened, and then they write nothing.
inline volatile std::sig_atomic_t handler_fd = -1;
// The terminal whose settings the program changes, -1 for none.
inline int mode_fd = -1;
// The settings to give back.
inline termios saved_mode{};
// Set before the program's settings go on, cleared once the saved ones are on
// again: the program's may be on, so a way out in between gives the saved ones
// back, which changes nothing if the program's never went on.
inline volatile std::sig_atomic_t mode_maybe_applied = 0;
// The terminal is given back for good: a stop and continue no longer takes it.
inline volatile std::sig_atomic_t closing = 0;
inline volatile std::sig_atomic_t at_line_start = 1;
// Something happened that the flow must look at before it reads or draws: a
// stop, a continue, a resize, or the start. Set by the handlers, taken with an
// exchange by the flow.
inline std::atomic<int> look_again{1};
// The screen may hold anything now (a continue, a resize): drawn again once
// the program holds the foreground.
inline std::atomic<int> redraw_owed{0};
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
