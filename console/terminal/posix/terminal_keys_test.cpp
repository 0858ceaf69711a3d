// The terminal's key source on a pipe: the bytes of a key that are there are
// taken at once, the wait for the rest of a key ends, and the wait for a key
// does not.

#include "console/terminal/posix/terminal_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <unistd.h>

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

}  // namespace
}  // namespace versewright
