#include "console/terminal/posix/terminal_state.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace versewright::terminal_state {

namespace {

enum mode_state : int {
  as_found,  // the terminal has the settings it was found with, or what the shell set since
  taking,    // the program's settings are going on: they may be on
  programs,  // the program's settings are on (or a change to them failed: given back all the same)
  closing,   // given back for good; the program's settings may still be on
  closed,    // given back for good, the saved settings on
};

// Written before the handlers are installed (or, `screen`, `own` and `flow`,
// set to -1 once, before the descriptors close).
std::atomic<int> screen{-1};
std::atomic<int> own{-1};
std::atomic<int> flow{-1};  // the flow's own number, a duplicate of `own` or `screen`
int settings = -1;
int null_device = -1;
int wake_read = -1;
int wake_write = -1;
// The flow's number is on the null device: set by a handler once it parked
// it there, taken by the flow to unpark it.
std::atomic<int> flow_parked{0};

// Written only while the state is as_found, in which no handler reads it.
termios saved{};
std::atomic<int> mode{as_found};
// Counted up by every give-back of a handler's: a change of the flow's that
// one lands in is made again.
std::atomic<unsigned> give_backs{0};

std::atomic<unsigned> notice_count{0};
std::atomic<int> look_owed{1};  // the start is looked at too
std::atomic<int> redraw_owed{0};
std::atomic<int> line_start{1};
std::atomic<int> screen_painted{0};
std::atomic<std::int64_t> stopped_ns{0};

static_assert(std::atomic<int>::is_always_lock_free, "the handlers read and set these");
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handlers count these");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the stop handler adds to this");

// The settings the program reads keys with: no line assembly, no echo, no
// literal-next or discard keys, and no output flow control, so Ctrl-S and
// Ctrl-Q are keys like the other control keys instead of freezing the screen
// until the user guesses which key thaws it; Ctrl-C, Ctrl-Z and Ctrl-\ still
// signal.
termios program_mode(const termios& base) noexcept {
  termios mode_now = base;
  mode_now.c_iflag &= static_cast<tcflag_t>(~IXON);
  mode_now.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  mode_now.c_lflag |= ISIG;
  mode_now.c_cc[VMIN] = 1;
  mode_now.c_cc[VTIME] = 0;
  return mode_now;
}

// The terminal a descriptor is open on, also for /dev/tty (whose own number
// is the same for every terminal); 0 for none.
dev_t terminal_device(int fd) {
  unsigned int device = 0;
  if (::ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) ? info.st_rdev : 0;
}

// A description of the program's own on the terminal `fd`: the device opened
// again by its name; as the controlling terminal, which every user may open
// (after su or setpriv the terminal's own name may be another user's); or
// through the link the system keeps for every descriptor (a chroot, a
// container without /dev/pts). -1 when none opens.
int open_own_description(int fd) {
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (const char* name = ::ttyname(fd); name != nullptr) {
    const int opened = ::open(name, flags);
    if (opened >= 0) return opened;
  }
  if (const int controlling = ::open("/dev/tty", flags); controlling >= 0) {
    const dev_t device = terminal_device(fd);
    if (device != 0 && terminal_device(controlling) == device) return controlling;
    ::close(controlling);
  }
  return ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags);
}

bool mode_maybe_on(int state) noexcept { return state == taking || state == programs || state == closing; }

}  // namespace

void keep(int screen_fd, int settings_fd) {
  screen = screen_fd;
  own = open_own_description(screen_fd);
  // A duplicate of the screen's is a number of the program's own on the
  // description the shell shares: parking it changes nothing of theirs.
  flow = ::fcntl(own >= 0 ? own.load() : screen_fd, F_DUPFD_CLOEXEC, 0);
  // Without it (a root with no /dev/null) the flow's writes are never parked.
  null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  settings = settings_fd;
  if (settings >= 0 && ::tcgetattr(settings, &saved) != 0) settings = -1;
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read = ends[0];
    wake_write = ends[1];
  }
}

void forget() noexcept {
  screen = -1;
  for (std::atomic<int>* kept : {&flow, &own}) {
    const int fd = kept->exchange(-1);
    if (fd >= 0) ::close(fd);
  }
}

int screen_fd() noexcept { return screen; }
int own_fd() noexcept { return own; }
int mode_fd() noexcept { return settings; }

// ==== The flow's descriptor ====

int flow_fd() noexcept {
  if (const int fd = flow; fd >= 0) return fd;
  if (const int fd = own; fd >= 0) return fd;
  return screen;
}

void park_flow_fd() noexcept {
  const int fd = flow;
  if (fd < 0 || null_device < 0) return;
  const int saved_errno = errno;
  // dup3, not dup2: the number stays closed at an exec.
  if (::dup3(null_device, fd, O_CLOEXEC) == fd) flow_parked = 1;
  errno = saved_errno;
}

void unpark_flow_fd() noexcept {
  // Taken first: a stop that lands between this and the dup3 leaves it set
  // again, and the number is unparked all the same, before the look asks
  // whether the program holds the foreground; the next unpark only makes the
  // dup3 once more.
  if (flow_parked.exchange(0) == 0) return;
  const int fd = flow;
  int terminal = own;
  if (terminal < 0) terminal = screen;
  if (fd < 0 || terminal < 0) return;
  const int saved_errno = errno;
  // Between two open numbers nothing is known to fail it; should it, the
  // next look tries again.
  if (::dup3(terminal, fd, O_CLOEXEC) != fd) flow_parked = 1;
  errno = saved_errno;
}

// ==== The mode ====

void take_mode() noexcept {
  if (settings < 0) return;
  for (;;) {
    const int state = mode;
    if (state == closing || state == closed) return;
    const unsigned seen = give_backs;
    // What the terminal has now is what is given back: the user may have
    // changed it while the program was stopped. Only as found: after SIGSTOP,
    // which runs no handler, the program's settings are still on.
    if (state == as_found && ::tcgetattr(settings, &saved) != 0) return;
    mode = taking;
    const termios mode_now = program_mode(saved);
    const int result = ::tcsetattr(settings, TCSANOW, &mode_now);
    const int error = errno;
    int expected = taking;
    mode.compare_exchange_strong(expected, programs);
    // A handler gave the saved settings back in the middle: whichever change
    // came last, the program's are made again from the same saved settings
    // (the state says programs, so they are not read again).
    if (give_backs != seen) continue;
    // Stopped for trying from the background, and continued: again, which
    // stops it once more until it is continued in the foreground.
    if (result != 0 && error == EINTR) continue;
    return;
  }
}

void put_saved_mode(type_ahead keys, bool for_good) noexcept {
  const int saved_errno = errno;
  const bool drop = keys == type_ahead::dropped;
  // For good, the state says so before the change: a handler that lands in
  // it gives the saved settings back as well, and no look takes them again.
  const int state = for_good ? mode.exchange(closing) : mode.load();
  bool given_back = !mode_maybe_on(state) || settings < 0;
  if (!given_back) {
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
      result = ::tcsetattr(settings, flush ? TCSAFLUSH : TCSANOW, &saved);
      if (result != 0 && errno != EINTR) ++failures;
    } while (result != 0 && failures < 3);
    given_back = result == 0;
    if (given_back && drop && failures > 0) ::tcflush(settings, TCIFLUSH);
    if (!for_good) give_backs.fetch_add(1);
  } else if (drop && settings >= 0) {
    ::tcflush(settings, TCIFLUSH);
  }
  if (given_back) {
    // A handler's leaves a change of the flow's under way (taking) as it is.
    int expected = programs;
    if (!mode.compare_exchange_strong(expected, as_found) && expected == closing) {
      mode.compare_exchange_strong(expected, closed);
    }
  }
  errno = saved_errno;
}

void give_up_mode() noexcept {
  const int state = mode;
  mode = mode_maybe_on(state) ? closing : closed;
}

bool given_back_for_good() noexcept {
  const int state = mode;
  return state == closing || state == closed;
}

// ==== Notices ====

void note_for_the_flow() noexcept {
  notice_count.fetch_add(1);
  redraw_owed = 1;
  look_owed = 1;
  if (wake_write >= 0) {
    const int saved_errno = errno;
    const char byte = 0;
    // A full pipe already wakes every wait.
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write, &byte, 1);
    errno = saved_errno;
  }
}

unsigned notices() noexcept { return notice_count; }

int wake_fd() noexcept { return wake_read; }

bool take_look_notice() noexcept {
  if (look_owed.exchange(0) == 0) return false;
  // Emptied after the flag is taken: a notice that comes between leaves its
  // byte, and the next wait only looks once more.
  char bytes[64];
  while (wake_read >= 0 && ::read(wake_read, bytes, sizeof bytes) > 0) {
  }
  // Before the look asks whether the program holds the foreground: a stop
  // after this parks the number again.
  unpark_flow_fd();
  return true;
}

void keep_look_notice() noexcept { look_owed = 1; }

bool take_redraw_notice() noexcept { return redraw_owed.exchange(0) != 0; }

// ==== The way out ====

void note_line_start(bool at_line_start) noexcept { line_start = at_line_start ? 1 : 0; }
bool at_line_start() noexcept { return line_start != 0; }
void note_painted() noexcept { screen_painted = 1; }
bool painted() noexcept { return screen_painted != 0; }

// ==== Time stopped ====

void add_time_stopped(std::chrono::nanoseconds stopped) noexcept {
  stopped_ns.fetch_add(stopped.count(), std::memory_order_relaxed);
}

std::chrono::nanoseconds time_stopped() noexcept {
  return std::chrono::nanoseconds(stopped_ns.load(std::memory_order_relaxed));
}

std::chrono::nanoseconds monotonic_now() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace versewright::terminal_state
