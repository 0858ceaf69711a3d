// The Windows console's rules that need no console: colours, the pause timer's
// due times and timer period, typed characters and the end of typed input, the
// input mode, the window a clear clears, and the system's words in reports.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "console/terminal/windows/clear_window.h"
#include "console/windows/console_text.h"
#include "console/terminal/windows/line_input.h"
#include "console/terminal/windows/text_attribute.h"
#include "console/terminal/windows/wait_timer.h"
#include "console/windows/win32_error.h"

namespace versewright {
namespace {

using namespace std::chrono_literals;

// ---- Colours -------------------------------------------------------------------

TEST(text_attribute, every_colour_on_black_whatever_the_consoles_start_up_word) {
  // Console words a user may start with: grey on black, black on white (a light
  // theme), grey on light grey, white on blue, on bright black, on bright red,
  // and the legacy host's underscore, grid lines and reverse video.
  const std::uint16_t startups[] = {0x07, 0xF0, 0x78, 0x1F, 0x8F, 0xC7, 0x8007, 0x4F07, 0xC0F0};
  for (const std::uint16_t startup : startups) {
    SCOPED_TRACE(testing::Message() << std::hex << "start-up 0x" << startup);
    // Cleared before any colour is set: spaces on black, nothing else of it.
    EXPECT_EQ(clear_attribute(startup), startup & 0x0F);
    for (int color = 0; color < 16; ++color) {
      const std::uint16_t word = text_attribute(color);
      // The palette is the console's own (4 is red, 9 light blue), on black.
      EXPECT_EQ(word, color) << "colour " << color;
      // A clear after it fills with the same colours.
      EXPECT_EQ(clear_attribute(word), word) << "colour " << color;
    }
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

// Where timeBeginPeriod is the only way to fine pauses, the period is raised
// for a pause and given back before the program waits for the user, once each.
int fine_period_depth = 0;
int fine_period_raises = 0;
unsigned count_begin(unsigned ms) {
  EXPECT_EQ(ms, 1u);
  ++fine_period_depth;
  ++fine_period_raises;
  return 0;  // TIMERR_NOERROR
}
unsigned count_end(unsigned ms) {
  EXPECT_EQ(ms, 1u);
  --fine_period_depth;
  return 0;
}

TEST(wait_timer, the_fine_timer_period_is_held_only_during_pauses) {
  fine_period_depth = 0;
  fine_period_raises = 0;
  {
    wait_timer timer(false, {count_begin, count_end});
    EXPECT_EQ(fine_period_depth, 0) << "raised before any pause";
    const auto start = wait_timer::clock::now();
    for (int tick = 1; tick <= 3; ++tick) timer.sleep_until(start + tick * 2ms);
    EXPECT_EQ(fine_period_depth, 1) << "a pause of three ticks raises it once";
    timer.relax();  // a question follows
    EXPECT_EQ(fine_period_depth, 0);
    timer.relax();
    EXPECT_EQ(fine_period_depth, 0) << "given back twice";
    // A deadline already gone asks for nothing.
    timer.sleep_until(wait_timer::clock::now() - 1s);
    EXPECT_EQ(fine_period_depth, 0);
    timer.sleep_until(wait_timer::clock::now() + 2ms);  // the next pause
    EXPECT_EQ(fine_period_depth, 1);
  }
  EXPECT_EQ(fine_period_depth, 0) << "still raised after the end";
  EXPECT_EQ(fine_period_raises, 2);

  // With a high-resolution timer the period is never touched.
  fine_period_raises = 0;
  wait_timer timer(true, {count_begin, count_end});
  if (timer.high_resolution()) {
    timer.sleep_until(wait_timer::clock::now() + 2ms);
    EXPECT_EQ(fine_period_raises, 0);
  }
}

// ---- Typed characters ------------------------------------------------------------

TEST(typed_characters, ascii_as_typed_and_every_other_character_one_question_mark) {
  struct typed_case {
    const char* name;
    std::vector<std::wstring> reads;  // what ReadConsoleW returned, read by read
    std::string bytes;                // what the answer reader gets
  };
  const typed_case cases[] = {
      {"digits_and_line_end", {L"1200\r\n"}, "1200\r\n"},
      {"ctrl_z_and_tab_as_they_are", {L"\x1a\t\r\n"}, "\x1a\t\r\n"},
      {"latin_letter", {L"\u00e9\r\n"}, "?\r\n"},
      // A digit of another script, or a fullwidth one, is no digit here.
      {"fullwidth_digit", {L"\uff11\uff12\r\n"}, "??\r\n"},
      {"arabic_indic_digit", {L"\u0661\r\n"}, "?\r\n"},
      {"no_break_space", {L"12\u00a0\r\n"}, "12?\r\n"},
      // A character beyond the BMP is one, in two UTF-16 units.
      {"emoji", {L"1\U0001F600" L"2\r\n"}, "1?2\r\n"},
      {"emoji_split_over_two_reads", {L"1\xd83d", L"\xde00" L"2\r\n"}, "1?2\r\n"},
      // Halves without their partner are characters too.
      {"lone_high_surrogate", {L"\xd83d" L"5\r\n"}, "?5\r\n"},
      {"lone_low_surrogate", {L"\xde00" L"5\r\n"}, "?5\r\n"},
      {"two_high_surrogates", {L"\xd83d\xd83d\xde00\r\n"}, "??\r\n"},
  };
  for (const auto& c : cases) {
    typed_characters typed;
    std::string got;
    for (const std::wstring& read : c.reads) got += typed.bytes(read);
    EXPECT_EQ(got, c.bytes) << c.name;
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

// ---- Text to and from Windows ---------------------------------------------------

TEST(console_text, utf8_through_utf16_and_back) {
  const std::string french = "Acc\xc3\xa8s refus\xc3\xa9.";  // "Accès refusé."
  EXPECT_EQ(wide_from_utf8(french), L"Acc\u00e8s refus\u00e9.");
  EXPECT_EQ(utf8_from_wide(L"Acc\u00e8s refus\u00e9."), french);
  EXPECT_EQ(utf8_from_wide(L"\u30a2\u30af\u30bb\u30b9"), "\xe3\x82\xa2\xe3\x82\xaf\xe3\x82\xbb\xe3\x82\xb9");
  EXPECT_EQ(wide_from_utf8(""), L"");
  EXPECT_EQ(wide_from_utf8("Runtime error 5: "), L"Runtime error 5: ");
}

TEST(console_text, a_redirected_report_in_the_consoles_code_page) {
  struct page_case {
    unsigned code_page;
    std::string utf8;
    std::string bytes;
  };
  const std::string french = "Acc\xc3\xa8s refus\xc3\xa9.";
  const page_case cases[] = {
      {850, french, "Acc\x8as refus\x82."},   // a French console's OEM code page
      {437, french, "Acc\x8as refus\x82."},   // the US one has these two too
      {1252, french, "Acc\xe8s refus\xe9."},  // chcp 1252
      {65001, french, french},                // chcp 65001
      {0, french, french},                    // no console: UTF-8
      // What the code page has no byte for shows as "?".
      {437, "\xd0\x94\xd0\xbe\xd1\x81\xd1\x82\xd1\x83\xd0\xbf", "??????"},
      {866, "\xd0\x94", "\x84"},  // but Cyrillic's own has it
      {850, "Runtime error 5: cannot create Reading_Schedule.txt: ",
       "Runtime error 5: cannot create Reading_Schedule.txt: "},
      // chcp 65000: a code page that takes neither the flags nor the "?".
      {65000, french, "Acc+AOg-s refus+AOk-."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_code_page(c.utf8, c.code_page), c.bytes) << "code page " << c.code_page << ": " << c.utf8;
  }
}

// The code pages that refuse WC_NO_BEST_FIT_CHARS: the report comes out in
// them all the same, and reads back as it was meant.
TEST(console_text, a_report_in_a_code_page_that_takes_no_flags_reads_back_as_written) {
  struct page_case {
    unsigned code_page;
    std::string utf8;
  };
  const page_case cases[] = {
      // GB18030: "Access denied." in Chinese, and French, which it has too.
      {54936, "\xe6\x8b\x92\xe7\xbb\x9d\xe8\xae\xbf\xe9\x97\xae\xe3\x80\x82 Acc\xc3\xa8s refus\xc3\xa9."},
      // ISO-2022-JP: "Access denied." in Japanese.
      {50220, "\xe3\x82\xa2\xe3\x82\xaf\xe3\x82\xbb\xe3\x82\xb9\xe3\x81\x8c\xe6\x8b\x92\xe5\x90\xa6\xe3\x81\x95"
              "\xe3\x82\x8c\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f\xe3\x80\x82"},
      {65000, "Acc\xc3\xa8s refus\xc3\xa9."},
  };
  std::string missing;
  for (const auto& c : cases) {
    if (!::IsValidCodePage(c.code_page)) {
      missing += " " + std::to_string(c.code_page);
      continue;
    }
    const std::string bytes = in_code_page(c.utf8, c.code_page);
    EXPECT_NE(bytes, c.utf8) << "code page " << c.code_page << ": the UTF-8 as it was";
    const int length =
        ::MultiByteToWideChar(c.code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    ASSERT_GT(length, 0) << "code page " << c.code_page;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(c.code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    EXPECT_EQ(utf8_from_wide(wide), c.utf8) << "code page " << c.code_page;
  }
  // Wine has no converter for GB18030 or ISO-2022; Windows has both. UTF-7,
  // which every system has, refuses the same flags, so the path that asks
  // again without them is proven here all the same; the rows left out are said.
  ASSERT_TRUE(::IsValidCodePage(65000));
  if (!missing.empty()) std::cout << "not converted here (no such code page):" << missing << "\n";
}

}  // namespace
}  // namespace versewright
