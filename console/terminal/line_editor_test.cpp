// The line editor from keystrokes to answer and echo. The echo is judged the way
// a user sees it: everything the editor wrote is fed to a terminal emulator
// (libvterm) after the prompt, and the rows and the cursor are read back.

#include "console/terminal/line_editor.h"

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
  scripted_screen(int columns, std::string above, const e2e::terminal_kind& kind = {})
      : terminal_(25, columns > 0 ? columns : 80, kind), columns_(columns), above_(std::move(above)) {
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

// What bash writes around Ctrl-Z and fg.
const std::string shell_lines_at_a_stop = "\r\n[1]+  Stopped                 versewright\r\n$ fg\r\nversewright\r\n";

// Keys as a terminal sends them: bytes that come together, and the places
// where the next byte comes only later, after the editor's wait for the rest of
// a key. Written as the bytes joined with `later` between them.
struct typed {
  typed(const char* text) : bytes(text) {}
  typed(std::string text) : bytes(std::move(text)) {}

  std::string bytes;
  std::vector<std::size_t> late;  // indexes into bytes, in order
};

typed operator+(typed first, const typed& second) {
  for (std::size_t at : second.late) first.late.push_back(first.bytes.size() + at);
  first.bytes += second.bytes;
  return first;
}

typed late_start() {
  typed t("");
  t.late.push_back(0);
  return t;
}
const typed later = late_start();

// Keys from a script. After `lost_at` bytes the screen is lost once: the
// "shell" writes its lines, or the window takes the width `resize_to`.
class scripted_keys final : public key_source {
 public:
  scripted_keys(typed keys, scripted_screen& screen, std::size_t lost_at = never, int resize_to = 0)
      : keys_(std::move(keys)), screen_(screen), lost_at_(lost_at), resize_to_(resize_to) {}

  int read_key(wait how) override {
    if (at_ == lost_at_) {
      lost_at_ = never;
      if (resize_to_ > 0) {
        screen_.resize(resize_to_);
      } else {
        screen_.show(shell_lines_at_a_stop);
      }
      return screen_to_redraw;
    }
    if (at_ >= keys_.bytes.size()) {
      ++reads_after_end_;
      return end_of_input;
    }
    if (late_ < keys_.late.size() && keys_.late[late_] == at_) {
      if (how == wait::for_key_bytes) return timed_out;
      ++late_;
    }
    return static_cast<unsigned char>(keys_.bytes[at_++]);
  }

  std::size_t reads_after_end() const { return reads_after_end_; }

 private:
  typed keys_;
  std::size_t at_ = 0;
  std::size_t late_ = 0;  // the next of keys_.late
  scripted_screen& screen_;
  std::size_t lost_at_;
  int resize_to_;
  std::size_t reads_after_end_ = 0;
};

struct editor_case {
  const char* name;
  typed keys;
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

// ==== Each terminal's keys ====
// The editing keys as each terminal sends them with the cursor keys and the
// keypad in normal mode, the mode the program leaves them in: xterm's control
// sequences document (its PC-style and VT220-style tables), VTE's and
// konsole's key tables, urxvt(7), st's key table, the Linux console's keymap,
// and the keys GNU screen and tmux send to the programs in their windows; the
// terminfo entries (ncurses-term) give the cursor keys' application mode. Each
// was checked against the bytes the terminals sent here, their keys typed under
// X (and on the Linux console under QEMU), xterm 379, rxvt-unicode 9.30, st
// 0.9, VTE 0.70, konsole 22.12, tmux 3.3 and screen 4.9.
struct editing_keys {
  std::string home, end, del, left, right, backspace;
};

const editing_keys xterm_vte_konsole{"\x1b[H", "\x1b[F", "\x1b[3~", "\x1b[D", "\x1b[C", "\x7f"};
// xterm with a VT220 keyboard (sunKeyboard) and the Backarrow key sending BS.
const editing_keys xterm_vt220{"\x1b[1~", "\x1b[4~", "\x1b[3~", "\x1b[D", "\x1b[C", "\x08"};
const editing_keys rxvt_unicode{"\x1b[7~", "\x1b[8~", "\x1b[3~", "\x1b[D", "\x1b[C", "\x7f"};
// st sends its Delete as DCH and End as the VT220's Select unless the keypad
// mode is on.
const editing_keys st{"\x1b[H", "\x1b[4~", "\x1b[P", "\x1b[D", "\x1b[C", "\x7f"};
const editing_keys linux_console_screen_tmux{"\x1b[1~", "\x1b[4~", "\x1b[3~", "\x1b[D", "\x1b[C", "\x7f"};
// The cursor keys in application mode, as another program may have left them.
const editing_keys application_cursor{"\x1bOH", "\x1bOF", "\x1b[3~", "\x1bOD", "\x1bOC", "\x7f"};

// "91x", Home, Delete, End, Backspace, "2", Left, "3", Right, "4", Enter: each
// editing key once, and each one that goes wrong gives another answer.
std::string editing_with(const editing_keys& k) {
  return "91x" + k.home + k.del + k.end + k.backspace + "2" + k.left + "3" + k.right + "4\r";
}

// Keys that add nothing to the answer, each between two characters. Those
// cycle through the kinds of byte a sequence is made of (a parameter, a final,
// an intermediate): a key taken for less than it sends types the rest into the
// answer, a key taken for more eats the character after it.
const std::string fillers = "1a!2b#";

std::string filler(std::size_t index) { return fillers.substr(index % fillers.size(), 1); }

editor_case adding_nothing(const char* name, const std::vector<std::string>& keys) {
  std::string answer = filler(0);
  std::string typed_keys = answer;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    answer += filler(i + 1);
    typed_keys += keys[i] + filler(i + 1);
  }
  return editor_case{name, typed_keys + "\r", answer, {"> " + answer}, {1, 0}};
}

// Each terminal's other keys, as it sends them in its default configuration:
// Insert, Page Up, Page Down, Up, Down, F1 to F12, and the editing keys and
// function keys with Shift, Ctrl and Alt. Where a terminal sends a modified
// key as the plain one (st's Ctrl+Home, the Linux console's Shift+Delete), the
// key does its work and is left out here.
//
// xterm, and VTE (GNOME Terminal, xfce4-terminal), tmux and GNU screen alike:
// the modifier as a parameter (CSI 1 ; 2 P is Shift+F1), and the keypad's 5 as
// Begin.
const std::vector<std::string> xterm_vte_tmux_screen_other_keys{
    "\x1b[2~", "\x1b[5~", "\x1b[6~", "\x1b[A", "\x1b[B", "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~",
    "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[1;2H", "\x1b[1;2F",
    "\x1b[3;2~", "\x1b[1;2D", "\x1b[1;2C", "\x1b[1;5H", "\x1b[1;5F", "\x1b[3;5~", "\x1b[1;5D", "\x1b[1;5C",
    "\x1b[1;3H", "\x1b[1;3F", "\x1b[3;3~", "\x1b[1;3D", "\x1b[1;3C", "\x1b[1;2P", "\x1b[15;2~", "\x1b[24;2~",
    "\x1b[1;5P", "\x1b[15;5~", "\x1b[24;5~", "\x1b[1;3P", "\x1b[15;3~", "\x1b[24;3~", "\x1b[Z", "\x1b[E"};
// konsole keeps SS3 for F1 to F4 with a modifier: ESC O 2 P is Shift+F1.
const std::vector<std::string> konsole_other_keys{
    "\x1bO2P", "\x1bO2Q", "\x1bO2S", "\x1bO5P", "\x1bO5Q", "\x1bO3P", "\x1bO3S", "\x1bO6R", "\x1b[15;2~",
    "\x1b[24;2~", "\x1b[15;5~", "\x1b[1;5H", "\x1b[3;5~", "\x1b[1;5D", "\x1b[1;3C", "\x1b[3;3~"};
// The xterm of XFree86 4.0 (terminfo's xterm-xf86-v40) sent the modified
// Home, End, Left and Right as SS3 with a parameter, where the final alone
// reads as the plain key, and its modified F1 to F4 so too.
const std::vector<std::string> xfree86_xterm_other_keys{
    "\x1bO5H", "\x1bO5F", "\x1bO5D", "\x1bO5C", "\x1bO2P", "\x1bO5S", "\x1bO6R", "\x1b[3;5~"};
// rxvt-unicode: F1 to F4 as CSI 11 ~ to 14 ~, Shift+F1 to F10 as F11 to F20;
// Shift, Ctrl and both end a key with "$", "^" and "@" in place of "~"; Shift
// and Ctrl on the arrows give lower-case finals; Alt is an ESC before the key.
const std::vector<std::string> rxvt_unicode_other_keys{
    "\x1b[2~", "\x1b[5~", "\x1b[6~", "\x1b[A", "\x1b[B", "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~",
    "\x1b[15~", "\x1b[17~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[7$", "\x1b[8$", "\x1b[3$", "\x1b[d",
    "\x1b[c", "\x1b[7^", "\x1b[8^", "\x1b[3^", "\x1bOd", "\x1bOc", "\x1b[28~", "\x1b[34~", "\x1b[24$",
    "\x1b[11^", "\x1b[15^", "\x1b[24^", "\x1b[23@", "\x1b[3@", "\x1b[2^", "\x1b[a", "\x1bOa",
    "\x1b\x1b[11~", "\x1b\x1b[15~", "\x1b\x1b[24~", "\x1b[Z"};
// st with the keypad in normal mode: Insert, Shift+Insert, Ctrl+Insert,
// Shift+Home, Shift+End, Ctrl+End, Shift+Delete and Ctrl+Delete as ECMA-48
// editing functions (IRM, ED, EL, DL, IL), the rest as xterm sends them.
const std::vector<std::string> st_other_keys{
    "\x1b[4h", "\x1b[4l", "\x1b[L", "\x1b[5~", "\x1b[6~", "\x1b[A", "\x1b[B", "\x1bOP", "\x1bOS", "\x1b[15~",
    "\x1b[24~", "\x1b[2J", "\x1b[K", "\x1b[2K", "\x1b[J", "\x1b[M", "\x1b[1;2D", "\x1b[1;2C", "\x1b[1;5D",
    "\x1b[1;5C", "\x1b[1;3D", "\x1b[1;3C", "\x1b[1;2P", "\x1b[15;2~", "\x1b[24;2~", "\x1b[1;5P", "\x1b[15;5~",
    "\x1b[24;5~", "\x1b[1;3P", "\x1b[15;3~", "\x1b[24;3~", "\x1b[Z", "\x1b[E"};
// The Linux console: F1 to F5 as ESC [ [ A to E, Shift+F1 to F10 as F11 to
// F20; the keypad's 5 and the Macro key.
const std::vector<std::string> linux_console_other_keys{
    "\x1b[2~", "\x1b[5~", "\x1b[6~", "\x1b[A", "\x1b[B", "\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E",
    "\x1b[17~", "\x1b[18~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[25~", "\x1b[28~", "\x1b[34~", "\x1b[G",
    "\x1b[M"};
// The application keypad, as another program may have left it: the keys an
// answer can hold count as themselves.
const std::string application_keypad =
    "\x1bOq\x1bOr\x1bO \x1bOs\x1bOI\x1bOt\x1bOk\x1bOm\x1bOn\x1bOl\x1bOj\x1bOo\x1bOX\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy"
    "\x1bOp\x1bOM";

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
        editor_case{"ctrl_w_with_only_blanks_before_the_cursor", "  \t \x17" "12" + home + "  \x17\r", "12",
                    {"> 12"}, {1, 0}},
        editor_case{"unknown_escape_sequences_are_swallowed_whole",
                    "1\x1b[1;5D" "2\x1b[15~" "3\x1bOQ" "4\x1bx" "5\x1b[?1;2c" "6\r", "123456", {"> 123456"}, {1, 0}},
        // A final byte no key sends, an intermediate byte, more parameters than
        // the editor keeps: nothing of them reaches the answer. With an
        // intermediate byte, the ends of Left and Delete are no Left or Delete.
        editor_case{"control_sequences_of_unknown_shape_are_swallowed_whole",
                    "1\x1b[Z" "2\x1b[E" "3\x1b[2 q" "4\x1b[1;2;3;4;5;6~" "5\x1b[3;3;3;3;3D" "6\x1b[ D"
                    "7\x1b[3 ~" "8\r",
                    "12345678", {"> 12345678"}, {1, 0}},
        // After ESC, a byte that starts nothing: a UTF-8 continuation byte, a lead
        // byte that the next key breaks off, the byte that opens a string.
        // After an intermediate byte a parameter byte is out of place: it ends
        // the sequence and is typed.
        editor_case{"a_parameter_after_an_intermediate_ends_the_sequence", "1\x1b[ 2\r", "12", {"> 12"}, {1, 0}},
        editor_case{"escape_before_a_byte_that_starts_no_sequence",
                    "1" + esc + "\x80" "2" + esc + "\xc3" "3" + esc + "]" "4\r", "1234", {"> 1234"}, {1, 0}},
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
        // Each terminal's editing keys, and its other keys adding nothing.
        editor_case{"editing_keys_of_xterm_vte_and_konsole", editing_with(xterm_vte_konsole), "1324", {"> 1324"},
                    {1, 0}},
        editor_case{"editing_keys_of_xterm_with_a_vt220_keyboard", editing_with(xterm_vt220), "1324", {"> 1324"},
                    {1, 0}},
        editor_case{"editing_keys_of_rxvt_unicode", editing_with(rxvt_unicode), "1324", {"> 1324"}, {1, 0}},
        editor_case{"editing_keys_of_st", editing_with(st), "1324", {"> 1324"}, {1, 0}},
        editor_case{"editing_keys_of_the_linux_console_screen_and_tmux", editing_with(linux_console_screen_tmux),
                    "1324", {"> 1324"}, {1, 0}},
        editor_case{"editing_keys_in_application_cursor_mode", editing_with(application_cursor), "1324",
                    {"> 1324"}, {1, 0}},
        adding_nothing("other_keys_of_xterm_vte_tmux_and_screen", xterm_vte_tmux_screen_other_keys),
        adding_nothing("other_keys_of_konsole", konsole_other_keys),
        adding_nothing("other_keys_of_the_xfree86_xterm", xfree86_xterm_other_keys),
        adding_nothing("other_keys_of_rxvt_unicode", rxvt_unicode_other_keys),
        adding_nothing("other_keys_of_st", st_other_keys),
        adding_nothing("other_keys_of_the_linux_console", linux_console_other_keys),
        editor_case{"the_application_keypad_types_what_it_shows", application_keypad, "12 3\t4+-.,*/=567890",
                    {"> 12 3 4+-.,*/=567890"}, {1, 0}},
        // A key is over when no more of its bytes come within the wait: Esc
        // alone, a sequence or a character cut short, and the key typed later
        // is a key of its own. Within the wait, Esc and a key are one chord.
        editor_case{"a_key_typed_after_a_lone_escape_counts", "12" + esc + later + "5\r", "125", {"> 125"}, {1, 0}},
        editor_case{"escape_then_an_arrow_key_typed_later", "12" + esc + later + left + "x\r", "1x2", {"> 1x2"},
                    {1, 0}},
        editor_case{"an_alt_chord_comes_in_one_write", "12" + esc + "5" + later + "3\r", "123", {"> 123"}, {1, 0}},
        editor_case{"sequences_cut_short_eat_no_later_key",
                    "1\x1b[1;5" + later + "2\x1bO" + later + "3\x1b[[" + later + "4\x1bO2" + later + "5" + esc + esc +
                        later + "6\x1b[23" + later + "7\r",
                    "1234567", {"> 1234567"}, {1, 0}},
        editor_case{"a_character_cut_short_is_bytes_of_their_own", "\xe2\x82" + later + "\xac" "1\r",
                    "\xe2\x82\xac" "1", {"> ???1"}, {1, 0}},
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
        // After 0xED only 0x80 to 0x9F make a character (above them lie the
        // surrogates): U+D7FF is one, each byte of a surrogate one of its own.
        editor_case{"after_0xed_the_last_character_before_the_surrogates",
                    "\xed\x9f\xbf" "1" "\xed\xa0\xbf" "2\r", "\xed\x9f\xbf" "1" "\xed\xa0\xbf" "2",
                    {"> ?1???2"}, {1, 0}},
        // A prompt that ends exactly at the row's end: the answer starts on the
        // next row, and editing keeps to it.
        editor_case{"a_prompt_ending_exactly_at_the_rows_end", "13" + left + "2\r", "123",
                    {"Try a correct num >", "123"}, {2, 0}, 20, "Try a correct num > "},
        editor_case{"a_wrapped_answer_of_characters", repeat(e_acute, 30) + "\r", repeat(e_acute, 30),
                    {"> " + std::string(18, '?'), std::string(12, '?')}, {2, 0}, 20},
        // The screen lost (continued after a stop, or resized): the console has
        // drawn it again up to the prompt, the answer follows at the width in
        // force, and editing goes on there. Nothing the shell wrote is left.
        editor_case{"drawn_again_after_a_stop", "12" + left + "x\r", "1x2", {"> 1x2"}, {1, 0}, 80, "> ", 5},
        editor_case{"drawn_again_at_a_new_width", thirty + repeat(left, 5) + "x\r", "1234567890123456789012345x67890",
                    {"> 123456789012345678", "9012345x67890"}, {2, 0}, 80, "> ", 45, 20},
        editor_case{"a_prompt_filling_the_new_width_exactly", "12" + left + "3\r", "132",
                    {"Try a correct number   >", "132"}, {2, 0}, 80, "Try a correct number   > ", 2, 25},
        // Lost between the bytes of one key: the key still counts whole, as
        // without the resize or the stop.
        editor_case{"a_resize_between_escape_and_the_rest_of_right", "1" + esc + "[C\r", "1", {"> 1"}, {1, 0}, 80,
                    "> ", 2, 40},
        editor_case{"a_stop_in_the_middle_of_left", "12\x1b[" "Dx\r", "1x2", {"> 1x2"}, {1, 0}, 80, "> ", 4},
        editor_case{"a_resize_in_the_middle_of_a_character", "1" + e_acute + "\r", "1" + e_acute, {"> 1?"}, {1, 0},
                    80, "> ", 2, 40}),
    [](const testing::TestParamInfo<editor_case>& param) { return std::string(param.param.name); });

// ==== A wide answer, key by key ====
// The rows and the cursor after every key of an answer that takes three rows at
// 20 columns: typing over the row edges, moving across them, editing in the
// middle, the screen drawn again. A move that goes wrong shows at the key that
// made it, even when later keys hide it again and the answer comes out right.

// One key and what the screen must show after it: the answer's echo and the
// cursor's place in it, in characters. A step without a key loses the screen
// instead: the shell writes its lines, or the window takes the width `resize_to`.
struct key_step {
  std::string key;
  std::string shown;
  std::size_t cursor;
  int resize_to = 0;
};

// The rows from `first_row` on hold `prompt` and then `shown`, wrapped at the
// terminal's width, and nothing below them. The cursor stands `cursor`
// characters into the answer or, once Enter is pressed, at the start of the row
// after it.
::testing::AssertionResult shows_answer(const e2e::vt_screen& terminal, int first_row, const std::string& prompt,
                                        const std::string& shown, std::optional<std::size_t> cursor) {
  const auto width = static_cast<std::size_t>(terminal.cols());
  const std::string text = prompt + shown;
  for (int row = first_row; row < terminal.rows(); ++row) {
    const auto start = static_cast<std::size_t>(row - first_row) * width;
    std::string expected = start < text.size() ? text.substr(start, width) : "";
    expected.erase(expected.find_last_not_of(' ') + 1);
    if (terminal.line(row) != expected) {
      return ::testing::AssertionFailure() << "row " << row << " reads \"" << terminal.line(row) << "\", not \""
                                           << expected << "\"\n" << terminal.dump();
    }
  }
  const std::size_t at = cursor ? prompt.size() + *cursor : (text.size() + width - 1) / width * width;
  const e2e::cursor_position expected{first_row + static_cast<int>(at / width), static_cast<int>(at % width)};
  if (terminal.cursor() != expected) {
    return ::testing::AssertionFailure() << "cursor at row " << terminal.cursor().row << " column "
                                         << terminal.cursor().col << ", not row " << expected.row << " column "
                                         << expected.col << "\n" << terminal.dump();
  }
  return ::testing::AssertionSuccess();
}

// Hands out the steps' keys a byte at a time, then Enter. When the editor asks
// for the next key after a step's key, it has done with that key: the screen is
// checked then.
class stepped_keys final : public key_source {
 public:
  stepped_keys(std::vector<key_step> steps, scripted_screen& screen, std::string prompt, int first_row)
      : steps_(std::move(steps)), screen_(screen), prompt_(std::move(prompt)), first_row_(first_row) {}

  int read_key(wait how) override {
    if (taken_ > 0 && byte_ < steps_[taken_ - 1].key.size()) {
      return static_cast<unsigned char>(steps_[taken_ - 1].key[byte_++]);
    }
    // Each step is a key of its own, pressed after the last one's bytes.
    if (how == wait::for_key_bytes) return timed_out;
    if (taken_ > 0 && !checked_) check(taken_ - 1);
    if (taken_ == steps_.size()) {
      checked_ = true;
      return entered_++ == 0 ? '\r' : end_of_input;
    }
    const key_step& step = steps_[taken_++];
    byte_ = 0;
    checked_ = false;
    if (!step.key.empty()) return static_cast<unsigned char>(step.key[byte_++]);
    if (step.resize_to > 0) {
      screen_.resize(step.resize_to);
    } else {
      screen_.show(shell_lines_at_a_stop);
    }
    return screen_to_redraw;
  }

  // Every step taken, then Enter, and nothing read after it.
  bool all_taken() const { return taken_ == steps_.size() && entered_ == 1; }

 private:
  void check(std::size_t index) {
    checked_ = true;
    if (failed_) return;  // the first wrong screen tells it; the rest would only repeat it
    const key_step& step = steps_[index];
    auto as_due = shows_answer(screen_.terminal(), first_row_, prompt_, step.shown, step.cursor);
    for (int row = 0; row < first_row_ && as_due; ++row) {
      if (screen_.terminal().line(row) != "text above") {
        as_due = testing::AssertionFailure() << "row " << row << " above the prompt overwritten";
      }
    }
    EXPECT_TRUE(as_due) << "after step " << index << ", "
                       << (step.key.empty() ? "the screen lost" : "key " + testing::PrintToString(step.key));
    failed_ = !as_due;
  }

  std::vector<key_step> steps_;
  scripted_screen& screen_;
  std::string prompt_;
  int first_row_;
  std::size_t taken_ = 0;  // steps begun
  std::size_t byte_ = 0;   // bytes given of the last one begun
  bool checked_ = true;
  int entered_ = 0;
  bool failed_ = false;
};

// The steps of typing `text` at the end of `before`, one character a key.
std::vector<key_step> typing(const std::string& text, const std::string& before = "") {
  std::vector<key_step> steps;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    steps.push_back({text.substr(i - 1, 1), before + text.substr(0, i), before.size() + i});
  }
  return steps;
}

// The steps of `key` moving the cursor one character a press from `from` to `to`
// in the answer `shown`.
std::vector<key_step> moving(const std::string& key, const std::string& shown, std::size_t from, std::size_t to) {
  std::vector<key_step> steps;
  while (from != to) {
    from = from < to ? from + 1 : from - 1;
    steps.push_back({key, shown, from});
  }
  return steps;
}

std::vector<key_step> script(std::initializer_list<std::vector<key_step>> parts) {
  std::vector<key_step> steps;
  for (const std::vector<key_step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

struct wide_case {
  const char* name;
  std::string prompt;
  std::vector<key_step> steps;
};

void PrintTo(const wide_case& c, std::ostream* os) { *os << c.name; }

class wide_answer : public testing::TestWithParam<wide_case> {};

TEST_P(wide_answer, every_key_leaves_the_rows_and_the_cursor_right) {
  const wide_case& c = GetParam();
  constexpr int above = 3;
  std::string screen_above;
  for (int row = 0; row < above; ++row) screen_above += "text above\r\n";
  scripted_screen screen(20, screen_above + c.prompt);
  stepped_keys keys(c.steps, screen, c.prompt, above);
  line_editor editor(keys, screen);
  std::string line;
  ASSERT_TRUE(editor.read_line(c.prompt, line));
  EXPECT_TRUE(keys.all_taken());
  EXPECT_EQ(line, c.steps.back().shown);
  EXPECT_TRUE(shows_answer(screen.terminal(), above, c.prompt, c.steps.back().shown, std::nullopt)) << "after Enter";
}

// With "> " before it, an answer's first row holds 18 characters, the next ones
// 20: 50 characters fill two rows and 12 columns of a third.
const std::string fifty = thirty + "12345678901234567890";
const std::string t38 = fifty.substr(0, 38);  // ends exactly at the second row's edge
const std::string t40 = fifty.substr(0, 40);
// What editing in the middle of t38 leaves: "ab" typed after its fifth
// character (a third row), Delete on the character after them, Backspace on
// "b" and "a" (back to two rows), Backspace at the start of the second row (the
// last of the first goes), "x" typed there.
const std::string ab_typed = t38.substr(0, 5) + "ab" + t38.substr(5);
const std::string ab_typed_one_deleted = t38.substr(0, 5) + "ab" + t38.substr(6);
const std::string b_erased = t38.substr(0, 5) + "a" + t38.substr(6);
const std::string one_deleted = t38.substr(0, 5) + t38.substr(6);
const std::string two_deleted = one_deleted.substr(0, 17) + one_deleted.substr(18);
const std::string x_typed = two_deleted.substr(0, 17) + "x" + two_deleted.substr(17);
const std::string long_prompt = "Try a correct number   > ";  // 25 columns: the answer starts on its second row

INSTANTIATE_TEST_SUITE_P(
    keys, wide_answer,
    testing::Values(
        wide_case{"typing_over_the_edges_and_moving_across_them", "> ",
                  script({typing(fifty), moving(left, fifty, 50, 37), moving(right, fifty, 37, 39),
                          {{home, fifty, 0}}, moving(right, fifty, 0, 19), moving(left, fifty, 19, 17),
                          {{end, fifty, 50}, {right, fifty, 50}, {home, fifty, 0}, {left, fifty, 0},
                           {"\x05", fifty, 50}, {"\x01", fifty, 0}}})},
        wide_case{"inserting_and_deleting_in_the_middle", "> ",
                  script({typing(t38), {{home, t38, 0}}, moving(right, t38, 0, 5),
                          {{"a", t38.substr(0, 5) + "a" + t38.substr(5), 6}, {"b", ab_typed, 7},
                           {del, ab_typed_one_deleted, 7}, {backspace, b_erased, 6}, {backspace, one_deleted, 5}},
                          moving(right, one_deleted, 5, 18),
                          {{backspace, two_deleted, 17}, {"x", x_typed, 18},
                           {del, x_typed.substr(0, 18) + x_typed.substr(19), 18}, {"\x0b", x_typed.substr(0, 18), 18},
                           {left, x_typed.substr(0, 18), 17}, {"\x15", "x", 0}}})},
        wide_case{"drawn_again_after_a_stop_and_at_other_widths", long_prompt,
                  script({{{"", "", 0}}, typing(t40), moving(left, t40, 40, 30), {{"", t40, 30}},
                          {{left, t40, 29}, {right, t40, 30}}, moving(right, t40, 30, 36),
                          {{"", t40, 36, 30}, {home, t40, 0}, {end, t40, 40}}, moving(left, t40, 40, 34),
                          {{"", t40, 34, 20}, {"7", t40.substr(0, 34) + "7" + t40.substr(34), 35}}})}),
    [](const testing::TestParamInfo<wide_case>& param) { return std::string(param.param.name); });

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

// The console paints its whole screen in the pen's background, since some
// terminals (GNU screen by default) erase to their own: on a light one an erase
// would leave white holes in the black. Every edit that takes characters away
// or moves them must paint over what it takes away instead, on one row and
// across the row's edge.
TEST(line_editor, edits_leave_the_painted_background_as_it_was) {
  const struct {
    const char* name;
    typed keys;
    int columns;
  } cases[] = {
      {"backspace", "12345" + backspace + backspace, 80},
      {"delete_in_the_middle", "12345" + home + del + del, 80},
      {"ctrl_u_ctrl_k_and_ctrl_w", "12 345 678" + left + left + "\x0b" + left + "\x15" + "9 8\x17", 80},
      {"inserting_in_the_middle", "1245" + left + left + "3", 80},
      {"erasing_back_across_the_row_edge", thirty + std::string(13, '\x7f'), 20},
      {"ctrl_u_on_a_wrapped_line", thirty + "\x15", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::terminal_kind light_without_background_erase{e2e::light_palette(), false, false};
    // White on black from the top to the row before the last, as a clear
    // leaves it, with the prompt on the first row.
    std::string painted = "\x1b[97;40m";
    for (int row = 1; row < 25; ++row) painted += "\x1b[" + std::to_string(row) + ";1H" + std::string(static_cast<std::size_t>(c.columns), ' ');
    painted += "\x1b[H";
    scripted_screen screen(c.columns, painted, light_without_background_erase);
    scripted_keys keys(c.keys + "\r", screen);
    line_editor editor(keys, screen);
    std::string line;
    ASSERT_TRUE(editor.read_line("", line));
    const e2e::vt_screen& terminal = screen.terminal();
    const e2e::rgb black = terminal.colors().colors[0];
    std::string first_lost = "none";
    for (int row = 0; row < 24 && first_lost == "none"; ++row) {
      for (int col = 0; col < c.columns; ++col) {
        if (terminal.look_at(row, col).background == black) continue;
        first_lost = std::to_string(row) + "," + std::to_string(col);
        break;
      }
    }
    EXPECT_EQ(first_lost, "none") << "the first cell that lost its black\n" << terminal.dump();
  }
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
