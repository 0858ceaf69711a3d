// The terminal's key source on a pipe: the bytes of a key that are there are
// taken at once, the wait for the rest of a key ends, and the wait for a key
// does not. With the program's signal handlers, a notice that comes between
// the bytes of one key leaves the key whole.

#include "console/terminal/posix/terminal_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "console/terminal/line_editor.h"
#include "console/terminal/posix/signal_handlers.h"

namespace versewright {
namespace {

using wait = key_source::wait;
using std::chrono::steady_clock;

class terminal_keys_on_a_pipe : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(ends_), 0);
    keys_.emplace(ends_[0]);
  }
  void TearDown() override {
    for (int& fd : ends_) {
      if (fd >= 0) ::close(fd);
    }
  }
  int read_key(wait how) { return keys_->read_key(how); }

  void send(std::string_view bytes) {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_input() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }

  int ends_[2] = {-1, -1};
  std::optional<terminal_keys> keys_;
};

TEST_F(terminal_keys_on_a_pipe, bytes_already_there_are_taken_without_waiting) {
  send("\x1b[D");
  const auto start = steady_clock::now();
  EXPECT_EQ(read_key(wait::for_a_key), 0x1b);
  EXPECT_EQ(read_key(wait::for_key_bytes), '[');
  EXPECT_EQ(read_key(wait::for_key_bytes), 'D');
  EXPECT_LT(steady_clock::now() - start, key_source::rest_of_key_wait);
}

TEST_F(terminal_keys_on_a_pipe, the_wait_for_the_rest_of_a_key_ends) {
  send("\x1b");
  EXPECT_EQ(read_key(wait::for_a_key), 0x1b);
  const auto start = steady_clock::now();
  ::alarm(5);  // a wait that never ends fails here rather than at the suite's time limit
  EXPECT_EQ(read_key(wait::for_key_bytes), key_source::timed_out);
  ::alarm(0);
  EXPECT_GE(steady_clock::now() - start, key_source::rest_of_key_wait);
  // A byte sent after the wait is the next key's.
  send("5");
  EXPECT_EQ(read_key(wait::for_a_key), '5');
}

TEST_F(terminal_keys_on_a_pipe, the_wait_for_a_key_outlasts_the_wait_for_its_bytes) {
  std::thread typist([this] {
    std::this_thread::sleep_for(3 * key_source::rest_of_key_wait);
    send("7");
  });
  EXPECT_EQ(read_key(wait::for_a_key), '7');
  typist.join();
}

TEST_F(terminal_keys_on_a_pipe, the_end_of_input_is_no_timeout) {
  send("\x1b");
  close_input();
  EXPECT_EQ(read_key(wait::for_a_key), 0x1b);
  EXPECT_EQ(read_key(wait::for_key_bytes), key_source::end_of_input);
  EXPECT_EQ(read_key(wait::for_a_key), key_source::end_of_input);
}

// ==== A notice between the bytes of a key ====

// The line editor's screen for the child below: the echo of the first key
// raises `notice` (the handler notes the screen as lost, as a real resize or
// continue does, after Esc is read and before the rest of Right comes), and
// drawing the screen again lets the rest of the key arrive.
class notice_inside_a_key final : public edit_screen {
 public:
  notice_inside_a_key(int notice, int keyboard) : notice_(notice), keyboard_(keyboard) {}

  void echo(std::string_view bytes) override {
    if (bytes == "1" && !raised_) {
      raised_ = true;
      ::raise(notice_);
    }
  }
  void redraw(std::string_view) override {
    ++redraws_;
    constexpr std::string_view rest = "[C\r";
    if (::write(keyboard_, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size())) ::_exit(4);
  }
  void entered(std::string_view) override {}
  int columns() override { return 80; }

  int redraws() const { return redraws_; }

 private:
  int notice_;
  int keyboard_;
  bool raised_ = false;
  int redraws_ = 0;
};

// Exit statuses of the child.
constexpr int answered_1 = 0;
constexpr int another_answer = 1;
constexpr int input_ended = 2;
constexpr int not_drawn_once = 3;

// "1", Esc, the notice, "[C", Enter, with the program's handlers in a process
// of their own (they are the whole process's); the screen goes to /dev/null,
// a terminal of nobody's foreground, which the handlers count as held.
[[noreturn]] void type_around_a_notice(int notice) {
  ::alarm(5);  // a wait that never ends dies of SIGALRM rather than at the suite's time limit
  int ends[2];
  if (::pipe(ends) != 0) ::_exit(5);
  install_terminal_handling(::open("/dev/null", O_WRONLY), -1);
  terminal_keys keys(ends[0]);
  notice_inside_a_key screen(notice, ends[1]);
  line_editor editor(keys, screen);
  if (::write(ends[1], "1\x1b", 2) != 2) ::_exit(5);
  std::string line;
  if (!editor.read_line("> ", line)) ::_exit(input_ended);
  if (screen.redraws() != 1) ::_exit(not_drawn_once);
  ::_exit(line == "1" ? answered_1 : another_answer);
}

TEST(terminal_keys_with_the_handlers, a_notice_between_escape_and_the_rest_of_a_key_leaves_it_whole) {
  for (const int notice : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(notice == SIGWINCH ? "a resize" : "a continue");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) type_around_a_notice(notice);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), answered_1)
        << "1: another answer than \"1\", 2: the input ended, 3: not drawn again exactly once";
  }
}

}  // namespace
}  // namespace versewright
