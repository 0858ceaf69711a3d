#pragma once
// What the end-to-end tests expect to see, as reusable checks: the title banner,
// the dot rows, the instruction box, blocks of screen lines.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness/pauses.h"
#include "harness/session.h"
#include "harness/temp_dir.h"
#include "harness/vt_screen.h"
#include "plan/plan_text.h"
#include "tests/dialogue_texts.h"
#include "tests/screen_texts.h"

namespace e2e {

inline constexpr char plan_file[] = "Reading_Schedule.txt";

// The plan file a run must leave, from the plan core the program is built on.
inline std::string plan_for(int total) {
  return versewright::plan_text(versewright::single_count(static_cast<std::int16_t>(total)));
}
inline std::string plan_for(int old_pages, int new_pages) {
  return versewright::plan_text(
      versewright::two_counts(static_cast<std::int16_t>(old_pages), static_cast<std::int16_t>(new_pages)));
}

// The questions, the complaints and the closing line, as the screen shows them.
using namespace ::dialogue;

// Palette indices as the terminal stores them (SGR 30-37 -> 0-7, 90-97 -> 8-15).
// The program's PC colours arrive with red and blue swapped into ANSI order.
namespace ansi {
inline constexpr int red = 1;             // PC 4
inline constexpr int green = 2;           // PC 2
inline constexpr int magenta = 5;         // PC 5
inline constexpr int cyan = 6;            // PC 3
inline constexpr int light_green = 10;    // PC 10
inline constexpr int yellow = 11;         // PC 14
inline constexpr int light_blue = 12;     // PC 9
inline constexpr int light_magenta = 13;  // PC 13
inline constexpr int white = 15;          // PC 15
}  // namespace ansi

// The colours of the dots a pause of `ticks` ticks shows, first dot first.
std::vector<int> pause_dots(int ticks);

// A run in a fresh directory, everything else on the terminal.
launch_options in(const temp_dir& dir);
// The same, with `library` preloaded into the program (LD_PRELOAD).
launch_options in_with_preload(const temp_dir& dir, const char* library);

// Rows from `first_row` on read exactly `expected` (trailing spaces ignored).
::testing::AssertionResult lines_are(const vt_screen& screen, int first_row, const std::vector<std::string>& expected);
// Dots from (row, col) on, wrapping at the right edge, in these colours.
::testing::AssertionResult dots_are(const vt_screen& screen, int row, int col, const std::vector<int>& colors);
// The 16-line block-letter banner at the top of the screen.
::testing::AssertionResult shows_title(const vt_screen& screen);
// The 76 x 11 instruction box at the top of the screen.
::testing::AssertionResult shows_instruction_box(const vt_screen& screen);

// The row holding `report` shows it as the screens' texts stand: white on
// black, every character of it.
::testing::AssertionResult shown_white_on_black(const vt_screen& screen, std::string_view report);

// The reset sequence arrived after byte `from`, and the screen shows its effect:
// default colours, a visible cursor in the terminal's own colour, and every
// cell from the cursor on in the terminal's own background.
::testing::AssertionResult terminal_restored(const session& run, std::size_t from = 0);

// Text at least this far from its background (the ratio of their relative
// luminances, each plus 0.05): 3:1, the least large text needs to be read.
// White on white is 1:1; xterm's dark red on black, the dimmest colour the
// screens use, 3.6:1.
inline constexpr double minimum_contrast = 3.0;

// Every character on the screen at least minimum_contrast from its background,
// the terminal's own colours as its palette has them.
::testing::AssertionResult legible(const vt_screen& screen);

// Every screen the run showed (at each read of the terminal), read back again on
// a dark terminal and on a light one (black on white) that erases to its own
// background: legible on both, and right after each clear the whole screen
// black on both (unless a terminal in between, tmux, drew it).
::testing::AssertionResult every_screen_legible(const session& run);

// Offset of the `nth` (from 1) occurrence of `needle` in the log, or the log size.
std::size_t nth_offset(const byte_log& log, std::string_view needle, std::size_t nth);

}  // namespace e2e
