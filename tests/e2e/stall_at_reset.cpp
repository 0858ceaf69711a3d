// Preloaded into the program by the terminal tests (LD_PRELOAD): the terminal
// stalls for a second from the program's first write to it of bytes that
// begin with the terminal's reset (in a whole run, the normal end's), as one
// whose output is paused does: every write to that terminal, through any
// descriptor, fails with EAGAIN, and a wait for room on it (poll for POLLOUT)
// sees none, timing out if it ends first. Then everything goes through.
// Written to the file VERSEWRIGHT_STALL_NOTE names, when the program exits:
// how many writes the stall refused and how many waits for room it held, so a
// test knows the stall met the program's own calls.
//
// Async-signal-safe, as the handlers' writes and waits it stands in for.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "console/terminal/posix/screen_escapes.h"

namespace {

constexpr long long stall_ns = 1'000'000'000;

using real_poll_type = int (*)(pollfd*, nfds_t, int);
const auto real_poll = reinterpret_cast<real_poll_type>(::dlsym(RTLD_NEXT, "poll"));

std::atomic<long long> stall_began{0};  // 0: not yet
std::atomic<unsigned> stalled_terminal{0};
std::atomic<int> writes_refused{0};
std::atomic<int> waits_held{0};

long long now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The terminal device `fd` is open on (for /dev/tty too, whose own number is
// every terminal's), or 0 for anything else.
unsigned terminal_of(int fd) {
  unsigned device = 0;
  return ::ioctl(fd, TIOCGDEV, &device) == 0 ? device : 0;
}

// What is left of the stall, in nanoseconds; 0 once it is over, or before it began.
long long stall_left() {
  const long long began = stall_began.load();
  if (began == 0) return 0;
  const long long left = began + stall_ns - now_ns();
  return left > 0 ? left : 0;
}

bool stalls(int fd) { return stall_left() > 0 && terminal_of(fd) == stalled_terminal.load(); }

int milliseconds_up(long long ns) { return static_cast<int>((ns + 999'999) / 1'000'000); }

void append_number(char*& at, int number) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) *at++ = digits[--count];
}

// The note, at the program's exit.
[[gnu::destructor]] void write_note() {
  const char* path = std::getenv("VERSEWRIGHT_STALL_NOTE");
  if (path == nullptr) return;
  char text[64];
  char* at = text;
  for (const char c : std::string_view("refused ")) *at++ = c;
  append_number(at, writes_refused.load());
  for (const char c : std::string_view(" held ")) *at++ = c;
  append_number(at, waits_held.load());
  *at++ = '\n';
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const long ignored = ::syscall(SYS_write, fd, text, static_cast<std::size_t>(at - text));
  ::close(fd);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  const std::string_view text(static_cast<const char*>(bytes), size);
  if (stall_began.load() == 0 && text.starts_with(versewright::terminal_reset_sequence)) {
    if (const unsigned terminal = terminal_of(fd); terminal != 0) {
      stalled_terminal.store(terminal);
      long long not_yet = 0;
      stall_began.compare_exchange_strong(not_yet, now_ns());
    }
  }
  if (stalls(fd)) {
    writes_refused.fetch_add(1);
    errno = EAGAIN;
    return -1;
  }
  return static_cast<ssize_t>(::syscall(SYS_write, fd, bytes, size));
}

extern "C" int poll(pollfd* watched, nfds_t count, int timeout_ms) {
  // The program watches two at most, the terminal and its wake-up pipe;
  // more than this many are watched as asked.
  constexpr nfds_t most = 8;
  short held[most] = {};
  bool holding = false;
  if (stall_left() > 0 && count <= most) {
    for (nfds_t i = 0; i < count; ++i) {
      if ((watched[i].events & POLLOUT) != 0 && stalls(watched[i].fd)) {
        held[i] = POLLOUT;
        watched[i].events = static_cast<short>(watched[i].events & ~POLLOUT);
        holding = true;
      }
    }
  }
  if (!holding) return real_poll(watched, count, timeout_ms);
  waits_held.fetch_add(1);
  // No room on the stalled terminal until the stall is over; the rest watched as asked.
  const long long deadline = timeout_ms < 0 ? 0 : now_ns() + static_cast<long long>(timeout_ms) * 1'000'000;
  const long long left = stall_left();
  const bool stall_ends_first = timeout_ms < 0 || left < static_cast<long long>(timeout_ms) * 1'000'000;
  const int ready = real_poll(watched, count, stall_ends_first ? milliseconds_up(left) : timeout_ms);
  for (nfds_t i = 0; i < count; ++i) watched[i].events = static_cast<short>(watched[i].events | held[i]);
  if (ready != 0 || !stall_ends_first) return ready;
  const long long rest = deadline - now_ns();
  return real_poll(watched, count, timeout_ms < 0 ? -1 : rest > 0 ? milliseconds_up(rest) : 0);
}
