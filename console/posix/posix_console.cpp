/*
 * Drives a terminal by sending text and escape sequences through one descriptor, and takes answers
 * from standard input through a small buffer. The output methods all end in write(), which also
 * tracks whether the cursor is at the start of a line; the colour and cursor methods put that flag
 * back afterwards, as their escapes move nothing.
 */
#include "console/posix/posix_console.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "console/posix/file_ops.h"
#include "console/posix/terminal_reset.h"
#include "console/stop.h"

namespace versewright {

// Bits 0 and 2 trade places and bit 3 picks the bright range: 4 gives 30 + 1 = 31, and 9 gives 90
// + 4 = 94.
int sgr_foreground(int pc_color) {
  const int rgb = ((pc_color & 1) << 2) | (pc_color & 2) | ((pc_color & 4) >> 2);
  return (pc_color & 8 ? 90 : 30) + rgb;
}

std::unique_ptr<posix_console> posix_console::open() {
  int fd = STDOUT_FILENO;
  bool owns = false;
  if (!::isatty(fd)) {
    fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      throw program_stop(exit_no_console, "No way to get the console handle",
                         report_stream::standard_error);
    }
    owns = true;
  }
  // A terminal that reports 0 x 0 is still a terminal; only a failed query is fatal.
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
    // No object exists yet whose destructor would close the descriptor, so it is closed here, and
    // only if it was opened above.
    if (owns) ::close(fd);
    throw program_stop(exit_no_console, "No way to get console screen buffer info",
                       report_stream::standard_error);
  }
  return std::unique_ptr<posix_console>(new posix_console(fd, owns));
}

posix_console::posix_console(int screen_fd, bool owns_fd)
    : screen_fd_(screen_fd), owns_fd_(owns_fd), echo_line_ends_(!::isatty(STDIN_FILENO)) {}

posix_console::~posix_console() {
  if (owns_fd_) ::close(screen_fd_);
}

void posix_console::write(std::string_view text) {
  // Keeps at_line_start_ as it was, and back() below needs at least one byte.
  if (text.empty()) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(screen_fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so EIO stands in for it.
    if (n <= 0) throw runtime_error_stop(exit_write_failed, "cannot write to the console", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  at_line_start_ = text.back() == '\n';
}

void posix_console::clear_screen() {
  write("\x1b[2J\x1b[H");
  // write() saw an escape ending in 'H' and cleared the flag, but the cursor is now at the top
  // left.
  at_line_start_ = true;
}

void posix_console::set_color(int color) {
  const std::string code = "\x1b[" + std::to_string(sgr_foreground(color)) + "m";
  const bool was_at_start = at_line_start_;
  write(code);
  at_line_start_ = was_at_start;
}

void posix_console::hide_cursor() {
  const bool was_at_start = at_line_start_;
  write("\x1b[?25l");
  at_line_start_ = was_at_start;
}

void posix_console::show_cursor() {
  const bool was_at_start = at_line_start_;
  write("\x1b[?25h");
  at_line_start_ = was_at_start;
}

console::clock::time_point posix_console::now() { return clock::now(); }

void posix_console::sleep_until(clock::time_point deadline) {
#ifdef __linux__
  // steady_clock is CLOCK_MONOTONIC here; an absolute deadline makes an interrupted
  // sleep simply resume, with nothing lost or added.
  const auto since_epoch = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  timespec target{};
  target.tv_sec = static_cast<time_t>(seconds.count());
  // The part below a second: a deadline of 2.5 s gives tv_sec 2 and tv_nsec 500000000.
  target.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
  }
#else
  std::this_thread::sleep_until(deadline);
#endif
}

int posix_console::read_char() {
  if (input_pos_ == input_len_) {
    if (input_ended_) return -1;
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, input_, sizeof input_);
    } while (n < 0 && errno == EINTR);
    // A read error leaves nothing more to read, the same as the end of input.
    if (n <= 0) {
      // Remembered so that later calls return -1 without reading again.
      input_ended_ = true;
      return -1;
    }
    input_pos_ = 0;
    input_len_ = static_cast<std::size_t>(n);
  }
  // Through unsigned char, byte 0xFF comes back as 255 and can't be mistaken for the -1 that means
  // end of input.
  const unsigned char ch = static_cast<unsigned char>(input_[input_pos_++]);
  if (ch == '\n' && echo_line_ends_) write("\r\n");
  return ch;
}

void posix_console::restore() noexcept { reset_terminal(); }

bool posix_console::file_readable(const std::string& name) { return posix_file_readable(name); }

void posix_console::write_file(const std::string& name, std::string_view text) {
  posix_write_file(name, text);
}

}  // namespace versewright
