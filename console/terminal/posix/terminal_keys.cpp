#include "console/terminal/posix/terminal_keys.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <optional>
#include <poll.h>
#include <unistd.h>

#include "console/posix/io.h"
#include "console/terminal/posix/job_control.h"

namespace versewright {

namespace {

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

int terminal_keys::read_key(wait how) {
  if (pos_ < len_) return buffer_[pos_++];
  if (ended_) return end_of_input;
  const bool bounded = how == wait::for_key_bytes;
  const auto deadline = std::chrono::steady_clock::now() + rest_of_key_wait;

  for (;;) {
    // A stop or resize that lands just before the wait still wakes it, and the
    // screen is drawn again at once.
    std::optional<signals_held> notices;
    if (hold_notices_unless_screen_lost(notices)) return screen_lost;
    int ready = 1;
    int wait_error = 0;
    // In the background the read itself is what we want: the terminal stops us
    // with SIGTTIN and the shell tells the user the job waits for input. A wait
    // for a key there would only wake when the shell had not taken it first.
    // (Brought to the foreground in the instant between this test and the read,
    // the read waits for a key before the screen is drawn again; nothing closes
    // that gap short of the kernel's own check, which only the read makes.)
    if (holds_foreground(input_fd_)) {
      pollfd watch{input_fd_, POLLIN, 0};
      const timespec limit = time_left(deadline);
      ready = ::ppoll(&watch, 1, bounded ? &limit : nullptr, &notices->previous());
      wait_error = errno;
    }
    notices.reset();
    if (ready == 0) return timed_out;
    if (ready < 0) {
      if (wait_error == EINTR) continue;
      ended_ = true;
      return end_of_input;
    }
    // Readable, at end of input or hung up: the read tells which. Interrupted
    // (a stop for reading in the background included), it looks again.
    const ssize_t n = read_once(input_fd_, buffer_, sizeof buffer_);
    if (n == read_again) continue;
    if (n == 0) {
      ended_ = true;
      return end_of_input;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return buffer_[pos_++];
  }
}

}  // namespace versewright
