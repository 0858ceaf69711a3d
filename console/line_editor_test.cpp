// The line editor from keystrokes to answer and echo. The echo is judged the way
// a user sees it: everything the editor wrote is fed to a terminal emulator
// (libvterm) after the prompt, and the rows and the cursor are read back.

#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/vt_screen.h"

namespace versewright {
namespace {

constexpr std::size_t never = std::string::npos;

// The console's side as the editor sees it: a terminal emulator showing all that
// is written, the screen above the prompt, which a redraw clears and draws again
// from the top as the console does, and the terminal's width.
class scripted_screen final : public edit_screen {
 public:
  scripted_screen(int columns, std::string above)
      : terminal_(25, columns > 0 ? columns : 80), columns_(columns), above_(std::move(above)) {
    show(above_);
  }

  void echo(std::string_view bytes) override {
    edits_ += bytes;
    show(bytes);
  }
  void redraw(std::string_view line) override {
    show("\x1b[2J\x1b[H" + above_);
    echo(line);
  }
  void entered(std::string_view shown) override { entered_ = shown; }
  int columns() override { return columns_; }

  // Written by someone else: the shell, say.
  void show(std::string_view bytes) { terminal_.feed(bytes); }
  void resize(int columns) {
    columns_ = columns;
    terminal_.resize(terminal_.rows(), columns);
  }

  const e2e::vt_screen& terminal() const { return terminal_; }
  // All the editor wrote, and what it said the answer shows as.
  const std::string& edits() const { return edits_; }
  const std::optional<std::string>& shown() const { return entered_; }

 private:
  e2e::vt_screen terminal_;
  int columns_;
  std::string above_;
  std::string edits_;
  std::optional<std::string> entered_;
};

// Keys from a string. After `lost_at` bytes the screen is lost once: the
// "shell" writes its lines, as bash does around Ctrl-Z and fg, or the window
// takes the width `resize_to`.
class scripted_keys final : public key_source {
 public:
  scripted_keys(std::string keys, scripted_screen& screen, std::size_t lost_at = never, int resize_to = 0)
      : keys_(std::move(keys)), screen_(screen), lost_at_(lost_at), resize_to_(resize_to) {}

  int read_key() override {
    if (at_ == lost_at_) {
      lost_at_ = never;
      if (resize_to_ > 0) {
        screen_.resize(resize_to_);
      } else {
        screen_.show("\r\n[1]+  Stopped                 versewright\r\n$ fg\r\nversewright\r\n");
      }
      return screen_lost;
    }
    if (at_ >= keys_.size()) {
      ++reads_after_end_;
      return end_of_input;
    }
    return static_cast<unsigned char>(keys_[at_++]);
  }

  std::size_t reads_after_end() const { return reads_after_end_; }

 private:
  std::string keys_;
  std::size_t at_ = 0;
  scripted_screen& screen_;
  std::size_t lost_at_;
  int resize_to_;
  std::size_t reads_after_end_ = 0;
};

struct editor_case {
  const char* name;
  std::string keys;
  std::optional<std::string> answer;  // nullopt: the input ended
  std::vector<std::string> rows;      // the screen from the prompt's row on
  e2e::cursor_position cursor;        // where the editor leaves the cursor
  int columns = 80;
  std::string prompt = "> ";
  std::size_t lost_at = never;
  int resize_to = 0;
};

void PrintTo(const editor_case& c, std::ostream* os) { *os << c.name; }

const std::string esc = "\x1b";
const std::string left = "\x1b[D";
const std::string right = "\x1b[C";
const std::string home = "\x1b[H";
const std::string end = "\x1b[F";
const std::string del = "\x1b[3~";
const std::string backspace = "\x7f";
// One character each of two, three and four bytes: e acute, the euro sign, and
// a face from the emoji block.
const std::string e_acute = "\xc3\xa9";
const std::string euro = "\xe2\x82\xac";
const std::string face = "\xf0\x9f\x98\x80";

std::string repeat(const std::string& key, std::size_t times) {
  std::string keys;
  for (std::size_t i = 0; i < times; ++i) keys += key;
  return keys;
}

class line_editor_cases : public testing::TestWithParam<editor_case> {
 protected:
  static constexpr int above = 3;
};

TEST_P(line_editor_cases, keys_give_the_answer_and_the_echo) {
  const editor_case& c = GetParam();
  // Some screen above the prompt, so a cursor moved up too far shows.
  std::string screen_above;
  for (int row = 0; row < above; ++row) screen_above += "text above\r\n";
  scripted_screen screen(c.columns, screen_above + c.prompt);
  scripted_keys keys(c.keys, screen, c.lost_at, c.resize_to);
  line_editor editor(keys, screen);

  std::string line;
  const bool entered = editor.read_line(c.prompt, line);
  if (c.answer) {
    ASSERT_TRUE(entered) << "the input ended";
    EXPECT_EQ(line, *c.answer);
  } else {
    EXPECT_FALSE(entered) << "answer \"" << line << "\"";
    EXPECT_FALSE(screen.shown());
  }
  EXPECT_LE(keys.reads_after_end(), 1u);

  for (char ch : screen.edits()) {
    const auto byte = static_cast<unsigned char>(ch);
    EXPECT_TRUE(byte >= 0x20 ? byte < 0x7f : (byte == 0x1b || byte == '\r' || byte == '\n' || byte == '\a'))
        << "byte " << static_cast<int>(byte) << " echoed";
  }

  const e2e::vt_screen& terminal = screen.terminal();
  for (int row = 0; row < above; ++row) EXPECT_EQ(terminal.line(row), "text above") << terminal.dump();
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    EXPECT_EQ(terminal.line(above + static_cast<int>(i)), c.rows[i]) << "row " << i << "\n" << terminal.dump();
  }
  EXPECT_EQ(terminal.line(above + static_cast<int>(c.rows.size())), "") << terminal.dump();
  EXPECT_EQ(terminal.cursor(), (e2e::cursor_position{c.cursor.row + above, c.cursor.col})) << terminal.dump();
  // What the console records for the answer is what the rows show.
  if (entered) {
    std::string rows_shown;
    for (int row = above; row < terminal.cursor().row; ++row) {
      rows_shown += row + 1 < terminal.cursor().row ? terminal.cells(row, 0, terminal.cols()) : terminal.line(row);
    }
    EXPECT_EQ(c.prompt + screen.shown().value_or("(nothing)"), rows_shown);
  }
}

const std::string thirty = "123456789012345678901234567890";

INSTANTIATE_TEST_SUITE_P(
    keys, line_editor_cases,
    testing::Values(
        editor_case{"plain_answer", "1200\r", "1200", {"> 1200"}, {1, 0}},
        editor_case{"line_feed_enters_too", "7\n", "7", {"> 7"}, {1, 0}},
        editor_case{"insert_and_delete_in_the_middle", "1x00" + left + left + backspace + "2\r", "1200",
                    {"> 1200"}, {1, 0}},
        editor_case{"cursor_left_in_the_middle_stays_there", "1x00" + left + left + backspace, std::nullopt,
                    {"> 100"}, {0, 3}},
        editor_case{"home_and_end", "200" + home + "1" + end + "5\r", "12005", {"> 12005"}, {1, 0}},
        editor_case{"home_and_end_as_ctrl_a_and_ctrl_e", "00\x01" "1\x05" "5\r", "1005", {"> 1005"}, {1, 0}},
        editor_case{"home_and_end_in_other_spellings", "00\x1b[1~1\x1b[4~5\x1bOH9\x1bOF8\r", "910058",
                    {"> 910058"}, {1, 0}},
        editor_case{"right_goes_no_further_than_the_end", "12" + left + left + right + right + right + "3\r", "123",
                    {"> 123"}, {1, 0}},
        editor_case{"delete_under_the_cursor", "1x200" + home + right + del + "\r", "1200", {"> 1200"}, {1, 0}},
        editor_case{"ctrl_u_drops_everything_before_the_cursor", "abc 12" + left + left + "\x15\r", "12",
                    {"> 12"}, {1, 0}},
        editor_case{"ctrl_k_drops_everything_from_the_cursor", "12abc" + left + left + left + "\x0b\r", "12",
                    {"> 12"}, {1, 0}},
        editor_case{"ctrl_w_drops_the_word_before_the_cursor", "x 12  \x17" "5\r", "x 5", {"> x 5"}, {1, 0}},
        editor_case{"unknown_escape_sequences_are_swallowed_whole",
                    "1\x1b[1;5D" "2\x1b[15~" "3\x1bOQ" "4\x1bx" "5\x1b[?1;2c" "6\r", "123456", {"> 123456"}, {1, 0}},
        editor_case{"escape_cut_short_by_enter", "5\x1b\r", "5", {"> 5"}, {1, 0}},
        editor_case{"sequence_cut_short_by_enter", "5\x1b[12\r", "5", {"> 5"}, {1, 0}},
        editor_case{"control_and_high_bytes_stay_but_echo_as_placeholders",
                    std::string("1\x02\0\xff" "2\x1f\r", 7), std::string("1\x02\0\xff" "2\x1f", 6),
                    {"> 1???2?"}, {1, 0}},
        editor_case{"a_tab_echoes_as_a_space", "12\t3\r", "12\t3", {"> 12 3"}, {1, 0}},
        editor_case{"ctrl_d_on_an_empty_line_ends_the_input", "\x04" "12\r", std::nullopt, {">"}, {0, 2}},
        editor_case{"ctrl_d_on_a_line_deletes_under_the_cursor", "12\x01\x04\x05\x04\r", "2", {"> 2"}, {1, 0}},
        editor_case{"backspace_at_the_start_does_nothing", backspace + "\x08" "1" + backspace + "2\r", "2", {"> 2"},
                    {1, 0}},
        editor_case{"keys_running_out_end_the_input", "12", std::nullopt, {"> 12"}, {0, 4}},
        // An answer longer than the row wraps, and erasing across the edge works.
        editor_case{"a_line_longer_than_the_row", thirty + "\r", thirty,
                    {"> 123456789012345678", "901234567890"}, {2, 0}, 20},
        editor_case{"erasing_back_across_the_row_edge", thirty + std::string(13, '\x7f') + "x\r",
                    "12345678901234567x", {"> 12345678901234567x"}, {1, 0}, 20},
        editor_case{"text_filling_the_row_exactly_then_enter", "123456789012345678\r", "123456789012345678",
                    {"> 123456789012345678"}, {1, 0}, 20},
        editor_case{"inserting_near_the_start_of_a_wrapped_line", thirty + home + right + "ab\r",
                    "1ab23456789012345678901234567890", {"> 1ab234567890123456", "78901234567890"}, {2, 0}, 20},
        editor_case{"moving_up_a_row_and_killing_the_rest", thirty + repeat(left, 15) + "\x0b\r", "123456789012345",
                    {"> 123456789012345"}, {1, 0}, 20},
        editor_case{"ctrl_u_on_a_wrapped_line", thirty + "\x15" "7\r", "7", {"> 7"}, {1, 0}, 20},
        editor_case{"ctrl_k_from_the_first_row", thirty + home + right + right + "\x0b\r", "12", {"> 12"}, {1, 0},
                    20},
        editor_case{"a_long_prompt_after_a_message", "-4\r", "-4", {"Try a correct number   > -4"}, {1, 0}, 80,
                    "Try a correct number   > "},
        editor_case{"no_width_reported_means_80", std::string(79, '7') + "\r", std::string(79, '7'),
                    {"> " + std::string(78, '7'), "7"}, {2, 0}, 0},
        // Escape sequences. Esc then Left is also what Alt+Left sends in
        // terminals that mark Alt with an ESC of its own.
        editor_case{"escape_then_left_moves_the_cursor", "12" + esc + left + "x\r", "1x2", {"> 1x2"}, {1, 0}},
        editor_case{"escapes_before_a_sequence_are_dropped", "12" + esc + esc + esc + left + "x" + esc + home + "y\r",
                    "y1x2", {"> y1x2"}, {1, 0}},
        editor_case{"an_escape_cutting_a_sequence_short_starts_the_next", "12\x1b[1" + left + "\x1bO" + left + "x\r",
                    "x12", {"> x12"}, {1, 0}},
        editor_case{"alt_with_a_key_is_swallowed_whole",
                    "1" + esc + "5" + "2" + esc + e_acute + "3" + esc + face + "4" + esc + "x\r", "1234", {"> 1234"},
                    {1, 0}},
        editor_case{"escape_then_a_control_key_counts_the_key", "12" + esc + backspace + esc + "\x01" "3\r", "31",
                    {"> 31"}, {1, 0}},
        // Characters of several bytes: one mark, one step, one erase each; the
        // bytes stay in the answer.
        editor_case{"a_two_byte_character_is_one_mark", "1" + e_acute + "2\r", "1" + e_acute + "2", {"> 1?2"}, {1, 0}},
        editor_case{"characters_of_three_and_four_bytes", euro + face + "\r", euro + face, {"> ??"}, {1, 0}},
        editor_case{"one_backspace_and_one_delete_per_character",
                    "1" + e_acute + euro + "2" + backspace + backspace + home + right + del + "3\r", "13", {"> 13"},
                    {1, 0}},
        editor_case{"the_cursor_steps_over_a_character_whole", face + "1" + left + left + "x\r", "x" + face + "1",
                    {"> x?1"}, {1, 0}},
        editor_case{"bytes_outside_a_valid_sequence_are_one_mark_each",
                    "\x80" "\xc3" "1" "\xc0\xaf" "\xed\xa0\x80" "\xf4\x90\x80\x80" "\xe2\x82" "x" "\xe2" + e_acute + "\r",
                    "\x80" "\xc3" "1" "\xc0\xaf" "\xed\xa0\x80" "\xf4\x90\x80\x80" "\xe2\x82" "x" "\xe2" + e_acute,
                    {"> ??1???????????x??"}, {1, 0}},
        editor_case{"a_wrapped_answer_of_characters", repeat(e_acute, 30) + "\r", repeat(e_acute, 30),
                    {"> " + std::string(18, '?'), std::string(12, '?')}, {2, 0}, 20},
        // The screen lost (continued after a stop, or resized): the console has
        // drawn it again up to the prompt, the answer follows at the width in
        // force, and editing goes on there. Nothing the shell wrote is left.
        editor_case{"drawn_again_after_a_stop", "12" + left + "x\r", "1x2", {"> 1x2"}, {1, 0}, 80, "> ", 5},
        editor_case{"drawn_again_at_a_new_width", thirty + repeat(left, 5) + "x\r", "1234567890123456789012345x67890",
                    {"> 123456789012345678", "9012345x67890"}, {2, 0}, 80, "> ", 45, 20},
        editor_case{"a_prompt_filling_the_new_width_exactly", "12" + left + "3\r", "132",
                    {"Try a correct number   >", "132"}, {2, 0}, 80, "Try a correct number   > ", 2, 25}),
    [](const testing::TestParamInfo<editor_case>& param) { return std::string(param.param.name); });

TEST(line_editor, a_line_is_capped_in_bytes_and_the_keys_past_it_refused_with_one_bell) {
  // 4095 bytes: 2047 characters of two bytes, and no half of the next.
  for (const std::string& character : {std::string("7"), e_acute}) {
    SCOPED_TRACE(character.size());
    scripted_screen screen(80, "> ");
    scripted_keys keys(repeat(character, line_editor::max_line + 1000) + "\r", screen);
    line_editor editor(keys, screen);
    std::string line;
    ASSERT_TRUE(editor.read_line("> ", line));
    EXPECT_EQ(line, repeat(character, line_editor::max_line / character.size()));
    EXPECT_EQ(std::count(screen.edits().begin(), screen.edits().end(), '\a'), 1);
  }
}

TEST(line_editor, an_endless_escape_sequence_is_swallowed_in_bounded_memory) {
  scripted_screen screen(80, "> ");
  scripted_keys keys("\x1b[" + std::string(std::size_t{1} << 20, '1') + "~5\r", screen);
  line_editor editor(keys, screen);
  std::string line;
  ASSERT_TRUE(editor.read_line("> ", line));
  EXPECT_EQ(line, "5");
  EXPECT_LT(screen.edits().size(), 64u);
}

TEST(line_editor, typing_at_the_end_costs_one_character_per_key) {
  // A pasted answer must not redraw the whole line for every key.
  scripted_screen screen(80, "> ");
  scripted_keys keys(std::string(2000, '7') + "\r", screen);
  line_editor editor(keys, screen);
  std::string line;
  ASSERT_TRUE(editor.read_line("> ", line));
  EXPECT_LT(screen.edits().size(), 2000u + 2000u / 80 * 2 + 8);
}

TEST(line_editor, each_line_starts_fresh) {
  scripted_screen screen(80, "> ");
  scripted_keys keys("12\x1b[D" "3\r" "45\r", screen);
  line_editor editor(keys, screen);
  std::string line;
  ASSERT_TRUE(editor.read_line("> ", line));
  EXPECT_EQ(line, "132");
  ASSERT_TRUE(editor.read_line("> ", line));
  EXPECT_EQ(line, "45");
  EXPECT_FALSE(editor.read_line("> ", line));
}

}  // namespace
}  // namespace versewright
