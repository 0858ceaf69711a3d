// The Windows console's rules that need no console: colours, the pause timer's
// due times, the end of typed input, the input mode, the window a clear clears,
// and what each plan-file failure reports.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/windows/clear_window.h"
#include "console/windows/line_input.h"
#include "console/windows/text_attribute.h"
#include "console/windows/wait_timer.h"
#include "console/windows/win32_error.h"
#include "console/windows/windows_file.h"

namespace versewright {
namespace {

using namespace std::chrono_literals;

// ---- Colours -------------------------------------------------------------------

struct attribute_case {
  std::uint16_t startup;
  int color;
  std::uint16_t expected;
};

TEST(text_attribute, foreground_over_the_start_up_background_without_its_bright_bit) {
  const attribute_case cases[] = {
      {0x07, 15, 0x0F},    // grey on black, the usual console: white on black
      {0x07, 4, 0x04},     // the palette is the console's own: 4 is red, no mirroring
      {0x07, 9, 0x09},     // light blue
      {0x1F, 14, 0x1E},    // white on blue: yellow on the same blue
      {0xF0, 2, 0x72},     // black on bright white: the bright bit goes, grey stays
      {0xC7, 13, 0x4D},    // on bright red: on red
      {0x80, 10, 0x0A},    // on bright black: on black
      {0x8007, 15, 0x0F},  // the legacy host's underscore is not carried into text
      {0x4F07, 3, 0x03},   // nor its grid lines and reverse video
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_attribute(c.startup, c.color), c.expected)
        << std::hex << "start-up 0x" << c.startup << ", colour " << std::dec << c.color;
  }
}

// ---- Pause timer ---------------------------------------------------------------

TEST(relative_due_time, hundred_nanosecond_units_rounded_away_from_zero) {
  EXPECT_EQ(relative_due_time(75ms), -750'000);
  EXPECT_EQ(relative_due_time(1ns), -1);
  EXPECT_EQ(relative_due_time(100ns), -1);
  EXPECT_EQ(relative_due_time(101ns), -2);
  EXPECT_EQ(relative_due_time(std::chrono::hours(1)), -36'000'000'000);
}

TEST(relative_due_time, nothing_to_wait_once_the_deadline_has_passed) {
  EXPECT_EQ(relative_due_time(0ns), 0);
  EXPECT_EQ(relative_due_time(-1ns), 0);
  EXPECT_EQ(relative_due_time(-75ms), 0);
}

// The high-resolution timer, and the fallback for Windows without one.
TEST(wait_timer, never_wakes_before_the_deadline) {
  for (bool high_resolution : {true, false}) {
    wait_timer timer(high_resolution);
    if (!high_resolution) {
      EXPECT_FALSE(timer.high_resolution());
    }
    const auto start = wait_timer::clock::now();
    for (int k = 1; k <= 8; ++k) {
      const auto deadline = start + k * 5ms;
      timer.sleep_until(deadline);
      EXPECT_GE(wait_timer::clock::now(), deadline) << "tick " << k << (high_resolution ? "" : ", fallback");
    }
    // A deadline already gone returns at once.
    const auto before = wait_timer::clock::now();
    timer.sleep_until(before - 1s);
    EXPECT_LT(wait_timer::clock::now() - before, 1s);
  }
}

// ---- End of typed input --------------------------------------------------------

TEST(typed_input_end, ctrl_z_first_on_a_line_ends_the_input) {
  struct step {
    const char* piece;
    std::size_t input;  // bytes of the piece that are input
    bool ended;
  };
  struct input_case {
    const char* name;
    std::vector<step> steps;
  };
  const input_case cases[] = {
      {"ctrl_z_then_enter_at_once", {{"\x1a\r\n", 0, true}}},
      {"after_an_answer", {{"12\r\n", 4, false}, {"\x1a\r\n", 0, true}}},
      {"the_rest_of_that_line_goes_with_it", {{"\x1a" "1200\r\n", 0, true}}},
      {"later_in_a_line_it_is_a_character", {{"12\x1a\r\n", 5, false}, {"34\r\n", 4, false}}},
      {"after_blanks_it_is_a_character", {{" \x1a\r\n", 4, false}}},
      // A line longer than one read comes in pieces; only a real line start counts.
      {"in_the_middle_of_a_long_line", {{"1234", 4, false}, {"\x1a\r\n", 3, false}, {"\x1a\r\n", 0, true}}},
      {"two_lines_in_one_piece", {{"1\r\n\x1a\r\n", 3, true}}},
      {"an_empty_line_first", {{"\r\n", 2, false}, {"\x1a\r\n", 0, true}}},
      {"nothing_counts_after_the_end", {{"\x1a\r\n", 0, true}, {"1\r\n", 0, true}}},
  };
  for (const auto& c : cases) {
    typed_input_end rule;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const step& s = c.steps[i];
      EXPECT_EQ(rule.input_length(s.piece), s.input) << c.name << ", piece " << i + 1;
      EXPECT_EQ(rule.ended(), s.ended) << c.name << ", piece " << i + 1;
    }
  }
}

// ---- Input mode -----------------------------------------------------------------

TEST(line_input_mode, the_consoles_line_input_without_virtual_terminal_input) {
  struct mode_case {
    DWORD inherited;
    DWORD expected;
  };
  constexpr DWORD line = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  const mode_case cases[] = {
      {0, line},
      // What a fresh console has, and what it keeps: insert mode, quick edit.
      {line | ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS,
       line | ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS},
      // Left on by a shell that reads escape sequences itself: taken off.
      {line | ENABLE_VIRTUAL_TERMINAL_INPUT, line},
      {ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT,
       line | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_input_mode(c.inherited), c.expected) << std::hex << "inherited 0x" << c.inherited;
  }
}

// ---- The window a clear clears ----------------------------------------------

TEST(window_holding_cursor, the_visible_window_moved_only_as_far_as_the_cursor_needs) {
  struct window_case {
    const char* name;
    SMALL_RECT seen;  // Left, Top, Right, Bottom
    COORD cursor;     // X, Y
    SMALL_RECT expected;
  };
  // A buffer of 120 x 9001 rows and a window of 120 x 30, as a console keeps them.
  const window_case cases[] = {
      {"cursor_in_view", {0, 400, 119, 429}, {5, 420}, {0, 400, 119, 429}},
      {"a_fresh_console", {0, 0, 119, 29}, {0, 3}, {0, 0, 119, 29}},
      // Scrolled back into the history: the window comes down to the cursor,
      // which stands on its last row, as writing would bring it.
      {"scrolled_back", {0, 100, 119, 129}, {2, 430}, {0, 401, 119, 430}},
      // The cursor above the view (scrolled down past the text): it is the top row.
      {"scrolled_past_the_text", {0, 500, 119, 529}, {0, 430}, {0, 430, 119, 459}},
      {"at_the_end_of_the_buffer", {0, 0, 119, 29}, {0, 9000}, {0, 8971, 119, 9000}},
      // A window narrower than the buffer moves sideways as well.
      {"narrow_window_scrolled_sideways", {60, 400, 99, 429}, {10, 410}, {10, 400, 49, 429}},
  };
  for (const auto& c : cases) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    info.dwSize = COORD{120, 9001};
    info.srWindow = c.seen;
    info.dwCursorPosition = c.cursor;
    const SMALL_RECT got = window_holding_cursor(info);
    EXPECT_EQ(got.Left, c.expected.Left) << c.name;
    EXPECT_EQ(got.Top, c.expected.Top) << c.name;
    EXPECT_EQ(got.Right, c.expected.Right) << c.name;
    EXPECT_EQ(got.Bottom, c.expected.Bottom) << c.name;
  }
}

TEST(win32_error_text, the_system_words_on_one_line) {
  const unsigned long errors[] = {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_DISK_FULL};
  for (unsigned long error : errors) {
    const std::string text = win32_error_text(error);
    EXPECT_FALSE(text.empty()) << error;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << error << ": " << text;
    EXPECT_NE(text.back(), ' ') << error;
    EXPECT_NE(text, "error " + std::to_string(error)) << "the system has words for " << error;
  }
  // Bit 29 marks codes applications make up; the system has no words for them.
  EXPECT_EQ(win32_error_text(0x20001234), "error 536875572");
}

}  // namespace
}  // namespace versewright
