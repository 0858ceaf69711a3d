// The Windows console's rules that need no console: colours, the pause timer's
// due times, the end of typed input, and what each plan-file failure reports.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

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
