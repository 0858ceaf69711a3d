/*
 * Runs the banner on a scripted console and checks its lines, colours and letter shapes. The
 * recorded text events are first turned into screen lines with a colour for each character. The
 * shape tests hold no stored picture: they find the letters by the empty columns between them,
 * then measure the boxes and check which character fills them. Rows count from 0, with the first
 * word in rows 1 to 7 and the second in rows 9 to 15.
 */
#include "screens/title_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/scripted_console.h"

namespace versewright {
namespace {

// What the banner leaves on screen: its lines, and the colour of every character.
struct drawn {
  // For these element types {1} means one empty element, not the value 1, so there is a current
  // line before the first line feed.
  std::vector<std::string> lines{1};
  std::vector<std::vector<int>> colors{1};
  bool bare_line_feed = false;
};

drawn draw(const scripted_console& c) {
  drawn d;
  for (const auto& e : c.events()) {
    if (e.kind != scripted_console::effect::text) continue;
    for (std::size_t i = 0; i < e.text.size(); ++i) {
      const char ch = e.text[i];
      // A carriage return is dropped only when its line feed follows in the same event; otherwise
      // it stays in the line as a character.
      if (ch == '\r' && i + 1 < e.text.size() && e.text[i + 1] == '\n') continue;
      if (ch == '\n') {
        if (i == 0 || e.text[i - 1] != '\r') d.bare_line_feed = true;
        d.lines.emplace_back();
        d.colors.emplace_back();
        continue;
      }
      d.lines.back() += ch;
      d.colors.back().push_back(e.color);
    }
  }
  return d;
}

class title_bar : public ::testing::Test {
 protected:
  void SetUp() override {
    SHOWTITLEBAR(c);
    screen = draw(c);
    // A fatal failure in SetUp keeps the test body from running, so the tests can index rows 0 to
    // 16.
    ASSERT_EQ(screen.lines.size(), 17u) << "16 lines and the cursor at the start of the next";
  }
  std::vector<std::string> rows(std::size_t first) const {
    return {screen.lines.begin() + static_cast<long>(first),
            screen.lines.begin() + static_cast<long>(first + 7)};
  }

  scripted_console c;
  drawn screen;
};

TEST_F(title_bar, has_sixteen_lines_ending_at_the_start_of_the_next) {
  EXPECT_FALSE(screen.bare_line_feed);
  EXPECT_EQ(screen.lines[0], "Orv's" + std::string(20, ' '));
  EXPECT_EQ(screen.lines[8], "");
  EXPECT_EQ(screen.lines[16], "") << "nothing written after the last line end";
  for (std::size_t i = 0; i < screen.lines.size(); ++i)
    EXPECT_LE(screen.lines[i].size(), 79u) << "line " << i;
  EXPECT_EQ(c.color(), 15);
}

TEST_F(title_bar, credit_stands_in_red_from_column_fifty_of_the_second_verse_row) {
  const std::string& row2 = screen.lines[2];
  ASSERT_GE(row2.size(), 49u);
  EXPECT_EQ(row2.substr(49), "Produced by Orvelin");
  EXPECT_NE(row2.substr(0, 49).find_first_not_of(' '), std::string::npos);
  for (std::size_t col = 0; col < row2.size(); ++col)
    EXPECT_EQ(screen.colors[2][col], col < 49 ? 9 : 4) << "column " << col + 1;
}

TEST_F(title_bar, colours_white_then_light_blue_with_white_left_set) {
  // Colours are set exactly where a line begins or the credit changes them, so the
  // transcript shows the whole colour plan at once.
  const std::string t = c.transcript();
  EXPECT_EQ(t.rfind("{c15}Orv's", 0), 0u);
  EXPECT_EQ(t.substr(t.size() - 7), "\r\n{c15}");
  for (std::size_t line = 0; line < 16; ++line) {
    if (line == 2) continue;
    for (const int color : screen.colors[line]) EXPECT_EQ(color, line == 0 ? 15 : 9) << "line " << line;
  }
}

// Splits seven rows into letter boxes: runs of columns that carry ink in some row.
struct letter_box {
  std::size_t first, width;
};

// Touching letters would merge into one box and a letter with a blank column inside would split
// into two, so the number of boxes also tests the spacing. VERSE gives boxes starting at 0, 9, 18,
// 27 and 36, each 7 wide.
std::vector<letter_box> boxes_of(const std::vector<std::string>& rows) {
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  std::vector<letter_box> boxes;
  bool inside = false;
  for (std::size_t col = 0; col <= width; ++col) {
    bool ink = false;
    // Rows are trimmed at the end, so columns past a row's length count as blank.
    for (const auto& r : rows) ink = ink || (col < r.size() && r[col] != ' ');
    if (ink && !inside) boxes.push_back({col, 0});
    if (ink) ++boxes.back().width;
    inside = ink;
  }
  return boxes;
}

void expect_block_word(std::vector<std::string> rows, std::string_view word) {
  ASSERT_EQ(rows.size(), 7u);
  const auto boxes = boxes_of(rows);
  ASSERT_EQ(boxes.size(), word.size()) << "one box per letter of " << word;
  EXPECT_EQ(boxes[0].first, 0u) << word << " starts in column 1";
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_GE(boxes[i].width, 5u) << word[i];
    EXPECT_LE(boxes[i].width, 7u) << word[i];
    if (i > 0) {
      const std::size_t gap = boxes[i].first - (boxes[i - 1].first + boxes[i - 1].width);
      EXPECT_GE(gap, 1u) << "before " << word[i];
      EXPECT_LE(gap, 3u) << "before " << word[i];
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
      // substr throws when its start lies past the end, so the start is capped at the row's
      // length; a row that short gives an empty part, which passes.
      const std::string part = rows[row].substr(std::min(boxes[i].first, rows[row].size()), boxes[i].width);
      EXPECT_EQ(part.find_first_not_of(std::string(" ") + word[i]), std::string::npos)
          << word[i] << " row " << row + 1 << ": \"" << part << "\"";
    }
  }
}

TEST_F(title_bar, verse_and_wright_are_block_words_of_their_own_capitals) {
  auto verse = rows(1);
  verse[1].resize(49);  // the credit is not part of the word
  expect_block_word(verse, "VERSE");
  expect_block_word(rows(9), "WRIGHT");
}

TEST_F(title_bar, every_letter_has_the_same_box_and_every_gap_the_same_width) {
  auto verse = rows(1);
  verse[1].resize(49);
  auto boxes = boxes_of(verse);
  const auto wright = boxes_of(rows(9));
  boxes.insert(boxes.end(), wright.begin(), wright.end());
  ASSERT_EQ(boxes.size(), 11u);
  for (const auto& b : boxes) EXPECT_EQ(b.width, boxes[0].width);
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    // Box 5 is the W, back at column 0 after the last E at 36, so the unsigned difference would
    // wrap. Elsewhere each step is 7 + 2 = 9.
    if (i == 5) continue;  // WRIGHT starts a new group
    EXPECT_EQ(boxes[i].first - boxes[i - 1].first, boxes[1].first - boxes[0].first) << "letter " << i;
  }
}

}  // namespace
}  // namespace versewright
