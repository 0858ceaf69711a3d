#include "console/terminal/posix/terminal_mode.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "console/posix/io.h"
#include "console/posix/signals_held.h"
#include "console/terminal/posix/foreground.h"
#include "console/terminal/posix/handler_state.h"

namespace versewright {

using namespace handler_state;

namespace {

// The reset, then a line end: one write, so nothing comes between them.
constexpr auto reset_and_line_end = [] {
  constexpr std::size_t reset_size = sizeof terminal_reset_sequence - 1;
  std::array<char, reset_size + 2> bytes{};
  for (std::size_t i = 0; i < reset_size; ++i) bytes[i] = terminal_reset_sequence[i];
  bytes[reset_size] = '\r';
  bytes[reset_size + 1] = '\n';
  return bytes;
}();

// How long a handler may wait for the terminal to take a few bytes.
constexpr std::int64_t write_limit_ns = 250'000'000;

// Bounded in time, whatever the terminal does: output paused (Ctrl-S, tcflow),
// nobody reading a pseudo-terminal, a line that went dead. A blocking write
// there would never return, and a handler that never returns keeps the
// program, and the temporary file it should have removed, alive until SIGKILL.
// `fd` is non-blocking on a description of its own; what it has not taken
// when the time is up is dropped.
void write_bounded(int fd, const char* bytes, std::size_t size) noexcept {
  const std::int64_t deadline = monotonic_ns() + write_limit_ns;
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    const std::int64_t left_ns = deadline - monotonic_ns();
    if (left_ns <= 0) return;
    pollfd watch{fd, POLLOUT, 0};
    ::poll(&watch, 1, static_cast<int>(left_ns / 1'000'000) + 1);
  }
}

// The settings the program reads keys with: no line assembly, no echo, no
// literal-next or discard keys, and no output flow control, so Ctrl-S and
// Ctrl-Q are keys like the other control keys instead of freezing the screen
// until the user guesses which key thaws it; Ctrl-C, Ctrl-Z and Ctrl-\ still
// signal.
termios program_mode(const termios& base) noexcept {
  termios mode = base;
  mode.c_iflag &= static_cast<tcflag_t>(~IXON);
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  mode.c_lflag |= ISIG;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// A descriptor of the program's own on the terminal `fd`: opening the device
// again gives an open file description nobody else shares, so O_NONBLOCK on it
// changes nothing for the shell and its other jobs.
int open_own_descriptor(int fd) {
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (const char* name = ::ttyname(fd); name != nullptr) {
    const int own = ::open(name, flags);
    if (own >= 0) return own;
  }
  // No name for it under /dev (a chroot, a container without /dev/pts): the
  // link the system keeps for every descriptor opens the same device.
  return ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags);
}

}  // namespace

void keep_terminal(int terminal_fd, int settings_fd) {
  screen_fd = terminal_fd;
  handler_fd = open_own_descriptor(terminal_fd);
  mode_fd = settings_fd;
  if (mode_fd >= 0 && ::tcgetattr(mode_fd, &saved_mode) != 0) mode_fd = -1;
}

void take_mode() noexcept {
  if (closing || mode_fd < 0) return;
  // The saved settings change only here, with every handler held off, except
  // the stop the terminal sends for a change made from the background: with
  // SIGTTOU held, the change would go through behind the shell's back.
  sigset_t all_but_sigttou = every_signal();
  sigdelset(&all_but_sigttou, SIGTTOU);
  const signals_held held(all_but_sigttou);
  for (;;) {
    // What the terminal has now is what we give back: the user may have changed
    // it while we were stopped. Not when our own settings are still on (after
    // SIGSTOP, which runs no handler).
    if (!mode_maybe_applied && ::tcgetattr(mode_fd, &saved_mode) != 0) return;
    mode_maybe_applied = 1;
    const termios mode = program_mode(saved_mode);
    const int result = ::tcsetattr(mode_fd, TCSANOW, &mode);
    // A stop from outside in between gave the saved settings back: again.
    if (result == 0 && mode_maybe_applied) return;
    // Stopped for trying from the background, and continued: again, which
    // stops it once more until it is continued in the foreground.
    if (result != 0 && errno != EINTR) return;
  }
}

void give_back(bool end_line, type_ahead keys) noexcept {
  if (!holds_foreground()) return;
  const int saved_errno = errno;
  if (const int fd = handler_fd; fd >= 0 && screen_fd >= 0) {
    // A fresh row for the shell: its prompt, or a job line (dash and busybox
    // ash start that where the cursor is).
    if (end_line && !at_line_start) {
      write_bounded(fd, reset_and_line_end.data(), reset_and_line_end.size());
      at_line_start = 1;
    } else {
      write_bounded(fd, terminal_reset_sequence, sizeof terminal_reset_sequence - 1);
    }
  }
  const bool drop = keys == type_ahead::dropped;
  if (mode_maybe_applied) {
    // TCSAFLUSH drops the keys not read, with no gap in which the terminal's
    // own echo could show them first. Linux ends it with EINTR when a signal
    // is pending once the output is drained: that is simply made again. Any
    // other failure gets a few more tries, the last ones without waiting for
    // the output to drain, since a shell left with the program's settings has
    // no line editing and no echo; a terminal that refuses every try is gone.
    int result = 0;
    int failures = 0;
    do {
      const bool flush = drop && failures == 0;
      result = ::tcsetattr(mode_fd, flush ? TCSAFLUSH : TCSANOW, &saved_mode);
      if (result != 0 && errno != EINTR) ++failures;
    } while (result != 0 && failures < 3);
    if (result == 0) {
      mode_maybe_applied = 0;
      if (drop && failures > 0) ::tcflush(mode_fd, TCIFLUSH);
    }
  } else if (drop && mode_fd >= 0) {
    ::tcflush(mode_fd, TCIFLUSH);
  }
  errno = saved_errno;
}

void give_back_for_good(type_ahead keys) noexcept {
  // A stop from here on must not hand the terminal back to the program.
  closing = 1;
  // Without a descriptor of its own (the terminal would not open again: a
  // device of another user's) the flow still has the screen's, and its writes
  // may wait as every other it makes.
  if (handler_fd < 0 && screen_fd >= 0 && holds_foreground()) write_all(screen_fd, terminal_reset_sequence);
  give_back(false, keys);
}

void forget_terminal() noexcept {
  screen_fd = -1;
  const int fd = handler_fd;
  handler_fd = -1;
  if (fd >= 0) ::close(fd);
}

void note_line_start(bool line_start) noexcept { at_line_start = line_start ? 1 : 0; }

}  // namespace versewright
