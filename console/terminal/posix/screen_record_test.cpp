// The screen's record: what it keeps for the replay, in which colours, and how
// it stays bounded. Each case is checked against a plain model: everything
// written, byte by byte with its colour; the record must hold a tail of it.

#include "console/terminal/posix/screen_record.h"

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

// The rows `text` takes on a screen `cols` wide, and its lines.
std::size_t rows_of(const std::string& text, std::size_t cols) {
  std::size_t rows = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    const std::size_t length = (end == std::string::npos ? text.size() : end) - start;
    rows += length == 0 ? 1 : (length + cols - 1) / cols;
    if (end == std::string::npos) return rows;
    start = end + 2;
  }
}

// The lines before the prompt's row, each ended by CR LF as the screens end them.
std::vector<std::string> same_lines(std::size_t count, std::size_t length) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(std::string(length, static_cast<char>('a' + i % 26)));
  return lines;
}

// A question answered wrongly again and again, as the program draws it: an
// empty line before each complaint.
std::vector<std::string> wrong_answers(std::size_t rounds) {
  std::vector<std::string> lines{"", "Please give the total number of pages your Bible has.", "> abc"};
  for (std::size_t i = 0; i < rounds; ++i) {
    for (const char* line : {"", "That is an invalid input.", "Try a correct number   > ???"}) lines.emplace_back(line);
  }
  return lines;
}

struct screenful_case {
  const char* name;
  std::vector<std::string> lines;
  std::string prompt;  // the last row, the cursor's
  std::size_t rows;
  std::size_t cols;
  std::size_t kept_lines;  // whole lines a replay draws, before the prompt's row
};

TEST_F(recorded, a_replay_leaves_out_only_lines_the_screen_would_scroll_away) {
  const std::string again = "Try a correct number   > ";
  // Lines of text with an empty one right where the last screenful begins: 3
  // rows of text at 10 columns, then single rows. The prompt and 8 lines fill
  // the 9 rows; the empty line above them would be a tenth.
  std::vector<std::string> empty_on_the_edge = same_lines(4, 30);
  for (const char* line : {"", "", "x", "", "y", "", "z", "", "", ""}) empty_on_the_edge.emplace_back(line);
  const screenful_case cases[] = {
      {"all_fit", same_lines(3, 30), "> ", 25, 80, 3},
      {"more_lines_than_rows", same_lines(30, 30), "> ", 25, 80, 24},
      {"wrapped_lines_take_their_rows", same_lines(20, 100), "> ", 10, 40, 3},
      {"a_line_exactly_as_wide_as_the_screen", same_lines(20, 40), "> ", 10, 40, 9},
      {"empty_lines_count_one_row", same_lines(40, 0), "> ", 25, 80, 24},
      {"size_not_known", same_lines(30, 30), "> ", 0, 0, 30},
      // Taller than the screen, with empty lines among the text: a row each,
      // wherever they stand. 8 rounds of three rows fill 24 rows above the prompt.
      {"empty_lines_among_the_text", wrong_answers(20), again, 25, 80, 24},
      // At 20 columns the complaint and the prompt take two rows each, the
      // empty line one; the prompt's two rows and the last round's five leave
      // 3 rows: the answer before it (2) and the complaint's second row.
      {"empty_lines_among_wrapped_text", wrong_answers(20), again, 10, 20, 5},
      {"an_empty_line_at_the_edge_of_the_screenful", empty_on_the_edge, "> ", 9, 10, 8},
  };
  for (const screenful_case& c : cases) {
    SCOPED_TRACE(c.name);
    record_.clear();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      lines.push_back(c.lines[i] + "\r\n");
      record_.add(lines.back(), static_cast<int>(i % 3));
    }
    record_.add(c.prompt, 15);
    std::string kept;
    for (std::size_t i = lines.size() - c.kept_lines; i < lines.size(); ++i) kept += lines[i];
    kept += c.prompt;
    EXPECT_EQ(record_.size() - record_.hidden_above(c.rows, c.cols), kept.size());
    if (c.kept_lines < lines.size()) {
      // What is drawn still fills the screen; one line less would not.
      EXPECT_GE(rows_of(kept, c.cols), c.rows);
      EXPECT_LT(rows_of(kept.substr(kept.find("\r\n") + 2), c.cols), c.rows);
    }
  }
  // A single line longer than the screen is drawn whole: there is no line start to begin at.
  record_.clear();
  record_.add(std::string(5000, '7'), 15);
  EXPECT_EQ(record_.hidden_above(25, 80), 0u);
}

}  // namespace
}  // namespace versewright
