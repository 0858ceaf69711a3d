// The POSIX console's answers from a file or pipe, when standard input is no
// terminal.

#include "console/terminal/posix/posix_console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "console/read_number.h"
#include "console/stop.h"
#include "console/terminal/posix/test_descriptors.h"

namespace versewright {
namespace {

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

}  // namespace
}  // namespace versewright
