/*
 * Draws the instruction box afresh for each test on a scripted console and compares it with the
 * expected screen. The fixture replays the recorded text events into two parallel grids, one of
 * characters and one of colour marks, so layout and colour are tested apart. Both grids end with
 * an empty row for the cursor's line, which a test drops before comparing.
 */
#include "screens/instructions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "tests/screen_texts.h"

namespace versewright {
namespace {

const std::vector<std::string>& expected_box = screen_texts::instruction_box;

// Which characters are frame (F, light green) and which text (T, white).
std::vector<std::string> expected_paint() {
  const std::string frame(76, 'F');
  const std::string text_row = "F" + std::string(74, 'T') + "F";
  std::vector<std::string> paint(11, text_row);
  // Rows 0 and 10 are the borders and row 7 is the blank divider, whose spaces also count as
  // frame.
  paint[0] = paint[7] = paint[10] = frame;
  return paint;
}

class instruction_box : public ::testing::Test {
 protected:
  void SetUp() override {
    c.clear_screen();
    SHOWINSTRUCTIONS(c);
    // Opens the first row, since later rows are added only at a line feed.
    lines.emplace_back();
    paint.emplace_back();
    for (const auto& e : c.events()) {
      if (e.kind != scripted_console::effect::text) continue;
      for (const char ch : e.text) {
        if (ch == '\r') continue;
        if (ch == '\n') {
          lines.emplace_back();
          paint.emplace_back();
          continue;
        }
        lines.back() += ch;
        // A character in a third colour becomes '?', which matches no expected mark and so fails
        // the comparison.
        paint.back() += e.color == 10 ? 'F' : e.color == 15 ? 'T' : '?';
      }
    }
  }

  scripted_console c;
  std::vector<std::string> lines;
  std::vector<std::string> paint;
};

TEST_F(instruction_box, draws_the_eleven_lines_of_seventy_six_columns) {
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.back(), "") << "the cursor waits at the start of the line below the box";
  lines.pop_back();
  EXPECT_EQ(lines, expected_box);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76u) << "line " << i + 1;
  // Every line ends in CR LF, so each row starts in column 1 whatever came before.
  std::string crlf_lines;
  for (const auto& l : expected_box) crlf_lines += l + "\r\n";
  EXPECT_EQ(c.output_since_clear(), crlf_lines);
}

TEST_F(instruction_box, frame_is_light_green_and_text_white) {
  paint.pop_back();
  EXPECT_EQ(paint, expected_paint());
  EXPECT_EQ(c.color(), 15) << "the question after the box is written in white";
  const std::string t = c.transcript();
  EXPECT_EQ(t.rfind("{clear}{c10}", 0), 0u) << "the frame colour is set before the first border";
  EXPECT_EQ(t.substr(t.size() - 5), "{c15}");
}

}  // namespace
}  // namespace versewright
