#include "console/terminal/posix/terminal_mode.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/terminal/posix/handler_state.h"
#include "console/terminal/posix/job_control.h"

namespace versewright {

using namespace handler_state;

namespace {

constexpr char reset_and_line_end[] = "\x1b[0m\x1b[?25h\r\n";

// How long a handler may wait for the terminal to take a few bytes.
constexpr std::int64_t write_limit_ns = 250'000'000;

// Bounded in time, whatever the terminal does: output paused (Ctrl-S, tcflow),
// nobody reading a pseudo-terminal, a line that went dead. A blocking write
// there would never return, and a handler that never returns keeps the
// program, and the temporary file it should have removed, alive until SIGKILL.
// So the terminal's file description is made non-blocking for the moment of
// the write and given back its flags afterwards; what it has not taken when
// the time is up is dropped.
void write_fully(int fd, const char* bytes, std::size_t size) noexcept {
  const int saved_errno = errno;
  const int flags = ::fcntl(fd, F_GETFL);
  const bool made_nonblocking = flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  const std::int64_t deadline = monotonic_ns() + write_limit_ns;
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    const std::int64_t left_ns = deadline - monotonic_ns();
    if (left_ns <= 0) break;
    pollfd watch{fd, POLLOUT, 0};
    ::poll(&watch, 1, static_cast<int>(left_ns / 1'000'000) + 1);
  }
  if (made_nonblocking) ::fcntl(fd, F_SETFL, flags);
  errno = saved_errno;
}

bool in_foreground() noexcept { return mode_fd >= 0 && holds_foreground(mode_fd); }

// The settings the program reads keys with: no line assembly, no echo, no
// literal-next or discard keys; Ctrl-C, Ctrl-Z and Ctrl-\ still signal.
termios program_mode(const termios& base) noexcept {
  termios mode = base;
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  mode.c_lflag |= ISIG;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace

void keep_terminal(int terminal_fd, int settings_fd) noexcept {
  screen_fd = terminal_fd;
  mode_fd = settings_fd;
  if (mode_fd >= 0 && ::tcgetattr(mode_fd, &saved_mode) != 0) mode_fd = -1;
}

// Only in the foreground: from the background the settings are the shell's,
// and setting them would stop us with SIGTTOU (or, with the signal held back in
// a handler, change them behind the shell's back).
void take_mode() noexcept {
  if (closing || mode_fd < 0) return;
  if (!in_foreground()) {
    mode_stale = 1;
    return;
  }
  // What the terminal has now is what we give back: the user may have changed it
  // while we were stopped. Not when our own mode is still on (after SIGSTOP).
  if (!mode_applied && ::tcgetattr(mode_fd, &saved_mode) != 0) return;
  const termios mode = program_mode(saved_mode);
  if (::tcsetattr(mode_fd, TCSANOW, &mode) == 0) {
    mode_applied = 1;
    mode_stale = 0;
  }
}

void put_back(bool end_line, type_ahead keys) noexcept {
  const int fd = screen_fd;
  if (fd >= 0) {
    // A line end of ours in the background would land in the shell's own line.
    if (end_line && !at_line_start && holds_foreground(fd)) {
      write_fully(fd, reset_and_line_end, sizeof reset_and_line_end - 1);
      at_line_start = 1;
    } else {
      write_fully(fd, terminal_reset_sequence, sizeof terminal_reset_sequence - 1);
    }
  }
  // In the background the terminal is the shell's, set as it wants it; ours stays
  // noted as applied, to be given back once we hold the foreground again.
  if (!in_foreground()) return;
  const bool drop = keys == type_ahead::dropped;
  if (mode_applied) {
    // TCSAFLUSH drops the keys not read, with no gap in which the terminal's
    // own echo could show them first.
    ::tcsetattr(mode_fd, drop ? TCSAFLUSH : TCSANOW, &saved_mode);
    mode_applied = 0;
  } else if (drop) {
    ::tcflush(mode_fd, TCIFLUSH);
  }
}

void reset_terminal(type_ahead keys) noexcept {
  // A stop from here on must not hand the terminal back to the program.
  closing = 1;
  put_back(false, keys);
}

void forget_terminal() noexcept { screen_fd = -1; }

void note_line_start(bool line_start) noexcept { at_line_start = line_start ? 1 : 0; }

}  // namespace versewright
