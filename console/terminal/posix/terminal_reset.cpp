#include "console/terminal/posix/terminal_reset.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/plan_file/posix/leftover_file.h"

namespace versewright {

namespace {

// ==== State the handlers read ====

volatile std::sig_atomic_t screen_fd = -1;
int mode_fd = -1;
termios saved_mode{};
volatile std::sig_atomic_t mode_applied = 0;
// Continued in the background: whatever the shell has set stays until the
// program holds the foreground again and reads.
volatile std::sig_atomic_t mode_stale = 0;
volatile std::sig_atomic_t closing = 0;
volatile std::sig_atomic_t at_line_start = 1;
// The flag for the flow, taken with an exchange so no notice falls between a
// read and a clear.
std::atomic<int> screen_lost{0};
// Continued in the background: the screen is the shell's from then on. Brought
// to the foreground while still running, as fg does to a job that bg sent on,
// the program gets no signal at all; the flow finds it out when it looks.
std::atomic<int> screen_given_away{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers set this flag");

// Counts every continue, so a stop that the system dropped can be told apart.
std::atomic<int> continues{0};
static_assert(std::atomic<int>::is_always_lock_free, "the continue handler counts these");

std::atomic<std::int64_t> stopped_ns{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the stop handler updates this counter");

constexpr char reset_and_line_end[] = "\x1b[0m\x1b[?25h\r\n";

// Every signal whose default action ends the process, the core-dumping ones too.
constexpr int fatal_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// What ends a wait for input so the screen can be drawn again.
constexpr int screen_notices[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH};

// ==== Async-signal-safe pieces ====

// How long a handler may wait for the terminal to take a few bytes.
constexpr std::int64_t write_limit_ns = 250'000'000;

std::int64_t monotonic_ns() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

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

// After a stop: the program's mode again and a note for the flow, which draws
// the screen again; both only in the foreground.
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

void set_handler(int signal_number, void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  // Everything else waits while a handler runs; no SA_RESTART, so a blocking read
  // or sleep returns EINTR and the flow sees what happened.
  sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void set_default(int signal_number) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void unblock(int signal_number) noexcept {
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

// ==== Handlers ====

extern "C" void on_fatal_signal(int signal_number) {
  // A plan's temporary file on its way to the disk goes with the program, first
  // of all: nothing the terminal does may keep it.
  remove_leftover();
  put_back(true, type_ahead::kept);
  set_default(signal_number);
  unblock(signal_number);
  ::raise(signal_number);  // NOLINT(cert-err33-c): fails only for a number that is no signal
}

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  // A fresh row for the shell's job line: dash and busybox ash start it where
  // the cursor is.
  put_back(true, type_ahead::kept);
  const std::int64_t stopped_at = monotonic_ns();
  // Stop by the very signal that came, so the shell reports the real reason.
  set_default(signal_number);
  unblock(signal_number);
  ::raise(signal_number);  // NOLINT(cert-err33-c): fails only for a number that is no signal
  // Continued (or never stopped: an orphaned process group ignores stops).
  set_handler(signal_number, on_stop_signal);
  stopped_ns.fetch_add(monotonic_ns() - stopped_at, std::memory_order_relaxed);
  take_back();
  errno = saved_errno;
}

extern "C" void on_continue(int) {
  // Also after a SIGSTOP we could not catch: the shell may have written over us.
  const int saved_errno = errno;
  continues.fetch_add(1, std::memory_order_relaxed);
  take_back();
  errno = saved_errno;
}

extern "C" void on_resize(int) { screen_lost = 1; }

bool ignored_at_start(int signal_number) {
  struct sigaction previous {};
  return ::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

}  // namespace

void install_terminal_reset(int terminal_fd, int settings_fd) {
  screen_fd = terminal_fd;
  mode_fd = settings_fd;
  if (mode_fd >= 0 && ::tcgetattr(mode_fd, &saved_mode) != 0) mode_fd = -1;

  for (int signal_number : fatal_signals) {
    if (!ignored_at_start(signal_number)) set_handler(signal_number, on_fatal_signal);
  }
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    if (!ignored_at_start(signal_number)) set_handler(signal_number, on_fatal_signal);
  }
#endif
  for (int signal_number : stop_signals) {
    if (!ignored_at_start(signal_number)) set_handler(signal_number, on_stop_signal);
  }
  set_handler(SIGCONT, on_continue);
  set_handler(SIGWINCH, on_resize);

  take_mode();
}

void reset_terminal(type_ahead keys) noexcept {
  // A stop from here on must not hand the terminal back to the program.
  closing = 1;
  put_back(false, keys);
}

void forget_terminal() noexcept { screen_fd = -1; }

void note_line_start(bool line_start) noexcept { at_line_start = line_start ? 1 : 0; }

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

bool hold_notices_unless_screen_lost(sigset_t& previous) noexcept {
  // Brought back by fg while it waited, with no signal to say so: the
  // settings keep keys typed now off the screen it is about to draw again.
  take_terminal_again();
  sigset_t notices;
  sigemptyset(&notices);
  for (int signal_number : screen_notices) sigaddset(&notices, signal_number);
  ::sigprocmask(SIG_BLOCK, &notices, &previous);
  if (!take_screen_lost()) return false;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  return true;
}

bool wait_for_input(int fd) noexcept {
  for (;;) {
    sigset_t previous;
    if (hold_notices_unless_screen_lost(previous)) return false;
    pollfd watch{fd, POLLIN, 0};
    // In the background, a look at the foreground every so often: fg of a
    // running job sends no signal to wake the wait.
    const timespec look_again{0, 100'000'000};
    const int ready = ::ppoll(&watch, 1, screen_given_away.load() != 0 ? &look_again : nullptr, &previous);
    const int wait_error = errno;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    // Interrupted or timed out: look at the notice again. Any other failure is
    // the read's to report.
    if (ready > 0 || (ready < 0 && wait_error != EINTR)) return true;
  }
}

void take_terminal_again() noexcept {
  if (!mode_stale) return;
  // The handlers take the mode too: none of them may run in the middle of this.
  sigset_t everything;
  sigset_t previous;
  sigfillset(&everything);
  ::sigprocmask(SIG_BLOCK, &everything, &previous);
  take_mode();
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace versewright
