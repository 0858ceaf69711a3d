#include "console/terminal/posix/job_control.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "console/terminal/posix/handler_state.h"
#include "console/terminal/posix/terminal_mode.h"

namespace versewright {

using namespace handler_state;

namespace {

// What ends a wait for input so the screen can be drawn again.
constexpr int screen_notices[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH};

}  // namespace

bool holds_foreground(int fd) noexcept {
  const int saved_errno = errno;
  const pid_t group = ::tcgetpgrp(fd);
  const bool held = group >= 0 ? group == ::getpgrp() : errno == ENOTTY;
  errno = saved_errno;
  return held;
}

bool stop_until_foreground(int fd) noexcept {
  while (!holds_foreground(fd)) {
    // The handler stops us and returns once continued; SIGCONT's handler runs
    // before kill() returns, so no new continue means no stop.
    const int before = continues.load(std::memory_order_relaxed);
    ::kill(0, SIGTTOU);
    if (continues.load(std::memory_order_relaxed) == before) return false;
  }
  return true;
}

std::chrono::nanoseconds time_stopped() noexcept {
  return std::chrono::nanoseconds(stopped_ns.load(std::memory_order_relaxed));
}

bool take_screen_lost() noexcept {
  const int fd = screen_fd;
  if (screen_given_away.load() != 0 && fd >= 0 && holds_foreground(fd)) {
    screen_given_away = 0;
    screen_lost = 0;
    return true;
  }
  return screen_lost.exchange(0) != 0;
}

void take_back() noexcept {
  if (closing) return;
  take_mode();
  const int fd = screen_fd;
  if (fd < 0) return;
  if (holds_foreground(fd)) {
    screen_lost = 1;
  } else {
    screen_given_away = 1;
  }
}

bool hold_notices_unless_screen_lost(std::optional<signals_held>& notices) noexcept {
  // Brought back by fg while it waited, with no signal to say so: the
  // settings keep keys typed now off the screen it is about to draw again.
  take_terminal_again();
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : screen_notices) sigaddset(&signals, signal_number);
  notices.emplace(signals);
  if (!take_screen_lost()) return false;
  notices.reset();
  return true;
}

bool wait_for_input(int fd) noexcept {
  for (;;) {
    std::optional<signals_held> notices;
    if (hold_notices_unless_screen_lost(notices)) return false;
    pollfd watch{fd, POLLIN, 0};
    // In the background, a look at the foreground every so often: fg of a
    // running job sends no signal to wake the wait.
    const timespec look_again{0, 100'000'000};
    const int ready = ::ppoll(&watch, 1, screen_given_away.load() != 0 ? &look_again : nullptr, &notices->previous());
    const int wait_error = errno;
    notices.reset();
    // Interrupted or timed out: look at the notice again. Any other failure is
    // the read's to report.
    if (ready > 0 || (ready < 0 && wait_error != EINTR)) return true;
  }
}

void take_terminal_again() noexcept {
  if (!mode_stale) return;
  // The handlers take the mode too: none of them may run in the middle of this.
  const signals_held held(every_signal());
  take_mode();
}

}  // namespace versewright
