#include "console/terminal/posix/terminal_output.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <poll.h>
#include <unistd.h>

#include "console/terminal/posix/foreground.h"
#include "console/terminal/posix/terminal_state.h"

namespace versewright {

namespace {

// How a wait for room ended.
enum class waited_for_room { room, timed_out, notice };

// Until `fd` takes bytes (or hangs up, or fails, which the write then says),
// or a notice not yet looked at is there (`watch_notices`: the wake-up pipe
// is readable); `timeout_ms` -1 for no bound.
waited_for_room wait_writable(int fd, bool watch_notices, int timeout_ms) noexcept {
  pollfd watch[2] = {{fd, POLLOUT, 0}, {terminal_state::wake_fd(), POLLIN, 0}};
  const nfds_t count = watch_notices && watch[1].fd >= 0 ? 2 : 1;
  const int ready = ::poll(watch, count, timeout_ms);
  if (ready == 0) return waited_for_room::timed_out;
  if (ready > 0 && watch[0].revents == 0) return waited_for_room::notice;
  return waited_for_room::room;
}

// The loop of the flow's writes; `cut_at_notices` stops it at a notice. A
// stop that lands after that look and before the write() itself parks the
// flow's number on the null device first: the write goes nowhere, and the
// next look draws it again (terminal_state.h).
written write_loop(std::string_view bytes, bool cut_at_notices) noexcept {
  const int fd = terminal_state::flow_fd();
  if (fd < 0) return written::whole;  // the terminal is forgotten: nobody to tell
  const unsigned seen = terminal_state::notices();
  while (!bytes.empty()) {
    if (cut_at_notices && terminal_state::notices() != seen) return written::cut_short;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Full, on the program's own description; or on the screen's, left
    // non-blocking by someone else.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_writable(fd, cut_at_notices, -1) == waited_for_room::notice) return written::cut_short;
      continue;
    }
    if (n == 0) errno = EIO;
    return written::failed;
  }
  return written::whole;
}

// How long a handler may wait for the terminal to take a few bytes.
constexpr std::chrono::milliseconds handler_write_limit{250};

int ms_left(std::chrono::nanoseconds deadline) noexcept {
  const auto left = deadline - terminal_state::monotonic_now();
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
}

// Through the program's own, non-blocking description: what it takes, and a
// wait for room in between.
void write_own_bounded(int fd, std::string_view bytes, std::chrono::nanoseconds deadline) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    const int left = ms_left(deadline);
    if (left == 0 || wait_writable(fd, false, left) == waited_for_room::timed_out) return;
  }
}

// Through the screen's description, which may be blocking and is shared, so
// its flags stay as they are: a byte once the terminal says it has room, so
// no write waits (a terminal with room takes one byte whole). A line feed may
// need two (CR LF, under the terminal's output processing): CR and an index
// (ESC D) move the cursor to the same place without.
void write_shared_bounded(int fd, std::string_view bytes, std::chrono::nanoseconds deadline) noexcept {
  for (const char byte : bytes) {
    const std::string_view piece = byte == '\n' ? std::string_view("\r\x1b" "D") : std::string_view(&byte, 1);
    for (const char each : piece) {
      for (;;) {
        const int left = ms_left(deadline);
        if (left == 0 || wait_writable(fd, false, left) == waited_for_room::timed_out) return;
        const ssize_t n = ::write(fd, &each, 1);
        if (n == 1) break;
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
      }
    }
  }
}

}  // namespace

written write_for_flow(std::string_view bytes) noexcept { return write_loop(bytes, true); }

bool write_at_end(std::string_view bytes) noexcept {
  const int saved_errno = errno;
  bool whole = false;
  for (;;) {
    // A stop from here on may send some of it to the null device: once
    // continued, all of it again (the reset and the erase are the same twice).
    const unsigned seen = terminal_state::notices();
    // A stop since the last look parked the flow's number, and the end has
    // no look of its own: unparked before the foreground is asked for, so a
    // stop after it parks it again.
    terminal_state::unpark_flow_fd();
    if (!holds_foreground()) break;
    whole = write_loop(bytes, false) == written::whole;
    if (!whole || terminal_state::notices() == seen) break;
    whole = false;
  }
  errno = saved_errno;
  return whole;
}

void write_bounded(std::string_view bytes) noexcept {
  const int saved_errno = errno;
  const auto deadline = terminal_state::monotonic_now() + handler_write_limit;
  if (const int own = terminal_state::own_fd(); own >= 0) {
    write_own_bounded(own, bytes, deadline);
  } else if (const int screen = terminal_state::screen_fd(); screen >= 0) {
    write_shared_bounded(screen, bytes, deadline);
  }
  errno = saved_errno;
}

}  // namespace versewright
