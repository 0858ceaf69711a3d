#include "console/terminal/posix/job_control.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "console/posix/signals_held.h"
#include "console/terminal/posix/foreground.h"
#include "console/terminal/posix/handler_state.h"
#include "console/terminal/posix/terminal_mode.h"

namespace versewright {

using namespace handler_state;

namespace {

// What ends a wait for input so the screen can be drawn again. (SIGTTOU stays
// open during the look: take_mode needs it.)
constexpr int screen_notices[] = {SIGTSTP, SIGTTIN, SIGCONT, SIGWINCH};

// The flow's own: found out once, at a stop that did not happen.
bool cannot_stop = false;

bool sigttou_stops_us() noexcept {
  struct sigaction current {};
  if (::sigaction(SIGTTOU, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return false;
  sigset_t mask;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return false;
  return sigismember(&mask, SIGTTOU) == 0;
}

// What is left of the wait until `deadline`, as ppoll takes it; zero once it
// has passed, so a last look still finds a byte that came just in time.
timespec time_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  timespec remaining{};
  remaining.tv_sec = static_cast<time_t>(seconds.count());
  remaining.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
  return remaining;
}

}  // namespace

bool stop_until_foreground() noexcept {
  const int fd = screen_fd;
  if (fd < 0 || !sigttou_stops_us()) return false;
  // tcdrain changes nothing on the terminal, and the terminal answers it from
  // the background with SIGTTOU, as it answers any change: the handler stops
  // us, and once continued the call ends with EINTR and is made again. EIO: an
  // orphaned process group.
  for (;;) {
    if (::tcdrain(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

terminal_look look_at_terminal(before next) noexcept {
  if (closing) return terminal_look::unchanged;
  while (look_again.exchange(0) != 0) {
    if (holds_foreground()) {
      // Brought back by fg, maybe with no signal to say so: the settings keep
      // keys typed now off the screen about to be drawn again.
      take_mode();
      continue;
    }
    // Still to be looked at, once the program holds the foreground.
    look_again = 1;
    if (next == before::reading || cannot_stop) return terminal_look::in_background;
    if (!stop_until_foreground()) {
      cannot_stop = true;
      return terminal_look::in_background;
    }
    // In the foreground now, continued or (fg just before the stop) never
    // stopped: the settings are taken at the next turn.
  }
  return redraw_owed.exchange(0) != 0 ? terminal_look::redraw : terminal_look::unchanged;
}

waited wait_for_input(int fd, const std::chrono::steady_clock::time_point* deadline, input_from source) noexcept {
  sigset_t notices;
  sigemptyset(&notices);
  for (int signal_number : screen_notices) sigaddset(&notices, signal_number);
  for (;;) {
    // Held from the look to the wait, which lets them in: none falls between.
    const signals_held held(notices);
    const terminal_look look = look_at_terminal(before::reading);
    if (look == terminal_look::redraw) return waited::redraw;
    const bool in_background = look == terminal_look::in_background;
    // In the background the read itself is what we want: the terminal stops us
    // with SIGTTIN and the shell tells the user the job waits for input. A wait
    // for a key there would only wake when the shell had not taken it first.
    if (in_background && source == input_from::terminal) return waited::input;
    timespec limit{0, 100'000'000};
    if (!in_background && deadline != nullptr) limit = time_left(*deadline);
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::ppoll(&watch, 1, in_background || deadline != nullptr ? &limit : nullptr, &held.previous());
    // Interrupted, or a look in the background: look again. Any other failure
    // is the read's to report.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return waited::input;
    if (ready == 0 && !in_background) return waited::timed_out;
  }
}

std::chrono::nanoseconds time_stopped() noexcept {
  return std::chrono::nanoseconds(stopped_ns.load(std::memory_order_relaxed));
}

}  // namespace versewright
