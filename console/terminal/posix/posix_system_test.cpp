// The POSIX side of opening the console and reporting a stop, and answers read
// from a file or pipe when standard input is no terminal.

#include "console/system_console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "console/terminal/posix/posix_console.h"
#include "console/read_number.h"
#include "console/stop.h"

namespace versewright {
namespace {

// Puts `fd` in place of a standard descriptor for as long as it lives.
class standard_descriptor_swap {
 public:
  standard_descriptor_swap(int standard_fd, int fd) : standard_fd_(standard_fd), saved_(::dup(standard_fd)) {
    std::fflush(nullptr);
    ::dup2(fd, standard_fd_);
  }
  ~standard_descriptor_swap() {
    ::dup2(saved_, standard_fd_);
    ::close(saved_);
  }
  standard_descriptor_swap(const standard_descriptor_swap&) = delete;
  standard_descriptor_swap& operator=(const standard_descriptor_swap&) = delete;

 private:
  int standard_fd_;
  int saved_;
};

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

// A pseudo-terminal, both ends, closed with it.
class pseudo_terminal {
 public:
  pseudo_terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~pseudo_terminal() {
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
  }
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  bool opened() const { return master_ >= 0 && terminal_ >= 0; }
  int master() const { return master_; }
  int terminal() const { return terminal_; }

  // What was written on the terminal and is there to read now.
  std::string written() const {
    std::string got;
    std::array<char, 256> buffer{};
    pollfd watch{master_, POLLIN, 0};
    while (::poll(&watch, 1, 0) == 1 && (watch.revents & POLLIN) != 0) {
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n <= 0) break;
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

// ==== Answers from a redirected input ====

// Standard input that every read fails on: `versewright < .` (EISDIR), or a
// file opened for writing only (EBADF).
struct read_error_case {
  const char* name;
  std::function<int()> open_input;
  int error;
};

TEST(redirected_answers, a_read_error_is_the_end_of_input_at_once_not_a_wait_or_a_byte) {
  const std::string written_only = ::testing::TempDir() + "versewright_answers_written_only";
  const read_error_case cases[] = {
      {"a_directory", [] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }, EISDIR},
      {"a_file_open_for_writing_only",
       [&] { return ::open(written_only.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }, EBADF},
  };
  for (const read_error_case& c : cases) {
    SCOPED_TRACE(c.name);
    const int input = c.open_input();
    ASSERT_GE(input, 0);
    char byte = 0;
    ASSERT_EQ(::read(input, &byte, 1), -1);
    ASSERT_EQ(errno, c.error);
    const pseudo_terminal screen;
    ASSERT_TRUE(screen.opened());
    {
      const standard_descriptor_swap screen_swap(STDOUT_FILENO, screen.terminal());
      const standard_descriptor_swap input_swap(STDIN_FILENO, input);
      const auto console = posix_console::open();
      const auto start = std::chrono::steady_clock::now();
      ::alarm(5);  // a read waited on again and again fails here rather than at the suite's time limit
      try {
        const number_read answer = READNUMBER(*console);
        ADD_FAILURE() << "an answer read: " << answer.value;
      } catch (const program_stop& stop) {
        EXPECT_EQ(stop.status(), exit_input_ended) << stop.what();
      }
      ::alarm(0);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      // Ended for good: nothing more is read or waited for.
      EXPECT_EQ(console->read_char(), -1);
    }
    ::close(input);
    // A byte taken for an answer would have been a line's end drawn, or a wrong answer.
    EXPECT_EQ(screen.written(), "");
  }
  ::unlink(written_only.c_str());
}

// A terminal left without output processing (no LF to CR LF) still gets the
// report at column 1 of a new line, in white on black as the screens' texts
// are, and its own colours back before the line ends.
TEST(write_report, stands_white_on_black_and_ends_the_line_with_cr_lf_on_a_terminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(terminal, &settings), 0);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &settings), 0);
  {
    const standard_descriptor_swap swap(STDERR_FILENO, terminal);
    write_report(report_stream::standard_error, "Input ended");
  }
  std::string got;
  std::array<char, 64> buffer{};
  while (!got.ends_with('\n')) {
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n <= 0) break;
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(terminal);
  ::close(master);
  EXPECT_EQ(got, "\x1b[97;40mInput ended\x1b[0m\x1b[?25h\r\n");
}

}  // namespace
}  // namespace versewright
