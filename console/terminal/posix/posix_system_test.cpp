// The POSIX side of reporting a stop: a Unix line in a file or pipe, the
// screens' colours and CR LF on a terminal.

#include "console/terminal/system_console.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>

#include "console/terminal/posix/test_descriptors.h"

namespace versewright {
namespace {

std::string read_everything(int fd) {
  std::string got;
  std::array<char, 256> buffer{};
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return got;
}

// What write_report puts on `stream` when that stream is the write end of a pipe.
std::string report_through_a_pipe(report_stream stream, int standard_fd) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  {
    const standard_descriptor_swap swap(standard_fd, ends[1]);
    write_report(stream, "Runtime error 21: cannot create Reading_Schedule.txt: Is a directory");
  }
  ::close(ends[1]);
  std::string got = read_everything(ends[0]);
  ::close(ends[0]);
  return got;
}

TEST(write_report, ends_the_line_with_lf_in_a_pipe_on_either_stream) {
  const std::string expected = "Runtime error 21: cannot create Reading_Schedule.txt: Is a directory\n";
  EXPECT_EQ(report_through_a_pipe(report_stream::standard_output, STDOUT_FILENO), expected);
  EXPECT_EQ(report_through_a_pipe(report_stream::standard_error, STDERR_FILENO), expected);
}

// A terminal left without output processing (no LF to CR LF) still gets the
// report at column 1 of a new line, in white on black as the screens' texts
// are, and its own colours back before the line ends.
TEST(write_report, stands_white_on_black_and_ends_the_line_with_cr_lf_on_a_terminal) {
  const pseudo_terminal screen;
  ASSERT_TRUE(screen.opened());
  termios settings{};
  ASSERT_EQ(::tcgetattr(screen.terminal(), &settings), 0);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ASSERT_EQ(::tcsetattr(screen.terminal(), TCSANOW, &settings), 0);
  {
    const standard_descriptor_swap swap(STDERR_FILENO, screen.terminal());
    write_report(report_stream::standard_error, "Input ended");
  }
  // Read until the line's end: the pseudo-terminal hands bytes on in its own time.
  std::string got;
  std::array<char, 64> buffer{};
  while (!got.ends_with('\n')) {
    const ssize_t n = ::read(screen.master(), buffer.data(), buffer.size());
    if (n <= 0) break;
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "\x1b[97;40mInput ended\x1b[0m\x1b[?25h\x1b]112;\x1b\\\r\n");
}

}  // namespace
}  // namespace versewright
