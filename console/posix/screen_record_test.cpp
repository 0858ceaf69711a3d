// The screen's record: what it keeps for the replay, in which colours, and how
// it stays bounded. Each case is checked against a plain model: everything
// written, byte by byte with its colour; the record must hold a tail of it.

#include "console/posix/screen_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace versewright {
namespace {

class recorded : public ::testing::Test {
 protected:
  void add(const std::string& text, int color) {
    record_.add(text, color);
    written_ += text;
    colors_.insert(colors_.end(), text.size(), color);
  }

  // The record is the last size() bytes written, each in its own colour, and
  // within the capacity.
  ::testing::AssertionResult holds_a_tail() const {
    std::string text;
    std::vector<int> colors;
    for (const screen_record::run& run : record_.runs()) {
      if (run.text.empty()) return ::testing::AssertionFailure() << "an empty run";
      text += run.text;
      colors.insert(colors.end(), run.text.size(), run.color);
    }
    if (text.size() != record_.size()) return ::testing::AssertionFailure() << "size() disagrees with the runs";
    if (text.size() > screen_record::capacity) return ::testing::AssertionFailure() << text.size() << " bytes kept";
    if (!written_.ends_with(text)) return ::testing::AssertionFailure() << "not the end of what was written";
    if (!std::equal(colors.begin(), colors.end(), colors_.end() - static_cast<std::ptrdiff_t>(colors.size()))) {
      return ::testing::AssertionFailure() << "a colour changed";
    }
    return ::testing::AssertionSuccess();
  }

  // Where the kept part starts in what was written.
  std::size_t cut() const { return written_.size() - record_.size(); }

  screen_record record_;
  std::string written_;
  std::vector<int> colors_;
};

TEST_F(recorded, text_in_its_colours_one_run_per_change) {
  add("Orv's\r\n", 15);
  add("VVV", 9);
  add("   ", 9);
  add("Produced by Orvelin\r\n", 4);
  add(".", 5);
  add(".", 5);
  EXPECT_TRUE(holds_a_tail());
  EXPECT_EQ(cut(), 0u);
  ASSERT_EQ(record_.runs().size(), 4u);
  EXPECT_EQ(record_.runs()[1].text, "VVV   ");
  EXPECT_EQ(record_.last_row(), "..");
}

TEST_F(recorded, the_last_row_is_the_text_since_the_last_line_end_across_colours) {
  add("\r\nPlease give the total number of pages your Bible has.\r\n", -1);
  EXPECT_EQ(record_.last_row(), "");
  add("Try a ", 15);
  add("correct number   > ", 14);
  EXPECT_EQ(record_.last_row(), "Try a correct number   > ");
}

TEST_F(recorded, a_clear_forgets_everything) {
  add("instruction box\r\n", 15);
  record_.clear();
  EXPECT_EQ(record_.size(), 0u);
  EXPECT_TRUE(record_.runs().empty());
  EXPECT_EQ(record_.last_row(), "");
}

TEST_F(recorded, a_question_answered_wrongly_forever_keeps_its_last_lines) {
  // Each round: a message, the prompt, the echoed answer, in two colours.
  for (int round = 0; round < 5000; ++round) {
    add("\r\nThat is an invalid input.\r\n", 15);
    add("Try a correct number   > ", round % 2 == 0 ? 15 : 14);
    add(std::string(static_cast<std::size_t>(round % 97), '?') + "\r\n", 15);
    ASSERT_TRUE(holds_a_tail()) << "round " << round;
    // Cut only at a line end, so the replay starts on a fresh row.
    if (cut() > 0) {
      ASSERT_EQ(written_[cut() - 1], '\n') << "round " << round;
    }
  }
  // Trimmed well below the cap each time, not a byte at a time.
  EXPECT_GE(record_.size(), screen_record::kept_after_trim - 200);
}

TEST_F(recorded, one_line_longer_than_the_cap_keeps_its_end) {
  add("question\r\n", 15);
  std::string long_line;
  for (std::size_t i = 0; i < screen_record::capacity + 5000; ++i) long_line += static_cast<char>('0' + i % 10);
  add(long_line, 13);
  EXPECT_TRUE(holds_a_tail());
  EXPECT_EQ(record_.size(), screen_record::kept_after_trim);
  // And a line ending at the very last byte is no place to cut to nothing.
  add("\r\n", 13);
  add(long_line + "\r\n", 2);
  EXPECT_TRUE(holds_a_tail());
  EXPECT_GT(record_.size(), 0u);
}

}  // namespace
}  // namespace versewright
