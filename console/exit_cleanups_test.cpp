#include "console/exit_cleanups.h"

#include <gtest/gtest.h>

#include <string>

namespace versewright {
namespace {

// What the clean-ups below did, in order. The registry is the process's, so one
// case runs it from empty to full.
std::string ran;
exit_deadline last_seen;

template <char letter>
void note(exit_deadline deadline) noexcept {
  ran += letter;
  last_seen = deadline;
}

TEST(exit_cleanups, run_once_each_in_order_of_registration_until_the_table_is_full) {
  run_exit_cleanups({});
  EXPECT_EQ(ran, "") << "nothing registered yet";

  EXPECT_TRUE(register_exit_cleanup(note<'a'>));
  EXPECT_TRUE(register_exit_cleanup(note<'b'>));
  EXPECT_TRUE(register_exit_cleanup(note<'a'>)) << "already there";
  run_exit_cleanups({250, true});
  EXPECT_EQ(ran, "ab");
  EXPECT_EQ(last_seen.bound_ms, 250u);
  EXPECT_TRUE(last_seen.retry);

  // Room for eight in all: six more fit, the ninth is refused and never runs.
  for (const exit_cleanup more : {note<'c'>, note<'d'>, note<'e'>, note<'f'>, note<'g'>, note<'h'>}) {
    EXPECT_TRUE(register_exit_cleanup(more));
  }
  EXPECT_FALSE(register_exit_cleanup(note<'i'>));
  EXPECT_TRUE(register_exit_cleanup(note<'h'>)) << "one already there still counts as registered";
  ran.clear();
  run_exit_cleanups({});
  EXPECT_EQ(ran, "abcdefgh");
}

}  // namespace
}  // namespace versewright
