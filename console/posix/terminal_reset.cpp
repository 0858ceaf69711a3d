#include "console/posix/terminal_reset.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/posix/leftover_file.h"

namespace versewright {

namespace {

// ==== State the handlers read ====

volatile std::sig_atomic_t screen_fd = -1;
int mode_fd = -1;
termios saved_mode{};
volatile std::sig_atomic_t mode_applied = 0;
volatile std::sig_atomic_t closing = 0;
volatile std::sig_atomic_t at_line_start = 1;
// Flags for the flow, taken with an exchange so no notice falls between a read
// and a clear.
std::atomic<int> resumed{0};
std::atomic<int> resized{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers set these flags");

// The colour and cursor escapes in force, written by the console into the slot
// the handler is not reading, then published by flipping the slot number.
constexpr std::size_t state_capacity = 32;
char state_text[2][state_capacity];
volatile std::sig_atomic_t state_size[2] = {0, 0};
volatile std::sig_atomic_t state_slot = 0;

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

// ==== Async-signal-safe pieces ====

void write_fully(int fd, const char* bytes, std::size_t size) noexcept {
  // A handful of tries: a non-blocking terminal may need a moment, a dead one
  // never will.
  for (int tries = 0; size > 0 && tries < 64; ++tries) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd watch{fd, POLLOUT, 0};
      ::poll(&watch, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

bool in_foreground() noexcept { return mode_fd >= 0 && ::tcgetpgrp(mode_fd) == ::getpgrp(); }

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

void take_mode() noexcept {
  if (closing || !in_foreground()) return;
  // What the terminal has now is what we give back: the user may have changed it
  // while we were stopped. Not when our own mode is still on (after SIGSTOP).
  if (!mode_applied && ::tcgetattr(mode_fd, &saved_mode) != 0) return;
  const termios mode = program_mode(saved_mode);
  if (::tcsetattr(mode_fd, TCSANOW, &mode) == 0) mode_applied = 1;
}

void put_back(bool end_line) noexcept {
  const int fd = screen_fd;
  if (fd >= 0) {
    if (end_line && !at_line_start) {
      write_fully(fd, reset_and_line_end, sizeof reset_and_line_end - 1);
      at_line_start = 1;
    } else {
      write_fully(fd, terminal_reset_sequence, sizeof terminal_reset_sequence - 1);
    }
  }
  if (mode_applied) {
    ::tcsetattr(mode_fd, TCSANOW, &saved_mode);
    mode_applied = 0;
  }
}

// After a stop: the program's mode again (in the foreground only, or setting it
// would stop us with SIGTTOU), its colour and cursor, and a note for the flow.
void take_back() noexcept {
  if (closing) return;
  take_mode();
  const int fd = screen_fd;
  const int slot = state_slot;
  if (fd >= 0 && state_size[slot] > 0) write_fully(fd, state_text[slot], static_cast<std::size_t>(state_size[slot]));
  resumed = 1;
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

std::int64_t monotonic_ns() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// ==== Handlers ====

extern "C" void on_fatal_signal(int signal_number) {
  put_back(true);
  // A plan's temporary file on its way to the disk goes with the program.
  remove_leftover();
  set_default(signal_number);
  unblock(signal_number);
  ::raise(signal_number);
}

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  // No line end of our own: the shell starts its job line on a fresh row itself.
  put_back(false);
  const std::int64_t stopped_at = monotonic_ns();
  // Stop by the very signal that came, so the shell reports the real reason.
  set_default(signal_number);
  unblock(signal_number);
  ::raise(signal_number);
  // Continued (or never stopped: an orphaned process group ignores stops).
  set_handler(signal_number, on_stop_signal);
  stopped_ns.fetch_add(monotonic_ns() - stopped_at, std::memory_order_relaxed);
  take_back();
  errno = saved_errno;
}

extern "C" void on_continue(int) {
  // Also after a SIGSTOP we could not catch: the shell may have written over us.
  const int saved_errno = errno;
  take_back();
  errno = saved_errno;
}

extern "C" void on_resize(int) { resized = 1; }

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

void reset_terminal() noexcept {
  // A stop from here on must not hand the terminal back to the program.
  closing = 1;
  put_back(false);
}

void forget_terminal() noexcept { screen_fd = -1; }

void note_line_start(bool line_start) noexcept { at_line_start = line_start ? 1 : 0; }

void note_screen_state(std::string_view escapes) noexcept {
  const int next = 1 - state_slot;
  const std::size_t size = escapes.size() < state_capacity ? escapes.size() : state_capacity;
  for (std::size_t i = 0; i < size; ++i) state_text[next][i] = escapes[i];
  state_size[next] = static_cast<std::sig_atomic_t>(size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state_slot = next;
}

std::chrono::nanoseconds time_stopped() noexcept {
  return std::chrono::nanoseconds(stopped_ns.load(std::memory_order_relaxed));
}

bool take_resumed() noexcept { return resumed.exchange(0) != 0; }

bool take_resized() noexcept { return resized.exchange(0) != 0; }

}  // namespace versewright
