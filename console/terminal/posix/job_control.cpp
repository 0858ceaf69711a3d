#include "console/terminal/posix/job_control.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "console/terminal/posix/foreground.h"
#include "console/terminal/posix/terminal_state.h"

namespace versewright {

namespace {

// The flow's own: found out once, at a stop that did not happen.
bool cannot_stop = false;

bool sigttou_stops_us() noexcept {
  struct sigaction current {};
  if (::sigaction(SIGTTOU, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return false;
  sigset_t mask;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return false;
  return sigismember(&mask, SIGTTOU) == 0;
}

// What is left of the wait until `deadline`, in milliseconds as poll takes
// them, rounded up so the wait never ends early; zero once it has passed, so
// a last look still finds a byte that came just in time.
int ms_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

bool stop_until_foreground() noexcept {
  const int fd = terminal_state::screen_fd();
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
  if (terminal_state::given_back_for_good()) return terminal_look::unchanged;
  while (terminal_state::take_look_notice()) {
    if (holds_foreground()) {
      // Brought back by fg, maybe with no signal to say so: the settings keep
      // keys typed now off the screen about to be drawn again.
      terminal_state::take_mode();
      continue;
    }
    // Still to be looked at, once the program holds the foreground.
    terminal_state::keep_look_notice();
    if (next == before::reading || cannot_stop) return terminal_look::in_background;
    if (!stop_until_foreground()) {
      cannot_stop = true;
      return terminal_look::in_background;
    }
    // In the foreground now, continued or (fg just before the stop) never
    // stopped: the settings are taken at the next turn.
  }
  return terminal_state::take_redraw_notice() ? terminal_look::redraw : terminal_look::unchanged;
}

waited wait_for_input(int fd, const std::chrono::steady_clock::time_point* deadline, input_from source) noexcept {
  for (;;) {
    const terminal_look look = look_at_terminal(before::reading);
    if (look == terminal_look::redraw) return waited::redraw;
    const bool in_background = look == terminal_look::in_background;
    // In the background the read itself is what we want: the terminal stops us
    // with SIGTTIN and the shell tells the user the job waits for input. A wait
    // for a key there would only wake when the shell had not taken it first.
    if (in_background && source == input_from::terminal) return waited::input;
    int timeout_ms = -1;
    if (in_background) {
      timeout_ms = 100;
    } else if (deadline != nullptr) {
      timeout_ms = ms_left(*deadline);
    }
    // A notice from a handler makes the wake-up pipe readable, also one that
    // came after the look and before the wait: it ends the wait, and the look
    // at the next turn takes it.
    pollfd watch[2] = {{fd, POLLIN, 0}, {terminal_state::wake_fd(), POLLIN, 0}};
    const int ready = ::poll(watch, watch[1].fd >= 0 ? 2 : 1, timeout_ms);
    // Readable, at its end, hung up or failed: the read tells which.
    if (ready > 0 && watch[0].revents != 0) return waited::input;
    if (ready < 0 && errno != EINTR) return waited::input;
    // Interrupted, a notice, or a look in the background: look again.
    if (ready == 0 && !in_background) return waited::timed_out;
  }
}

std::chrono::nanoseconds time_stopped() noexcept { return terminal_state::time_stopped(); }

}  // namespace versewright
