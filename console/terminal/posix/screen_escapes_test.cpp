// The clear, read back through a terminal emulator that erases to its own
// (white) background, as GNU screen does by default: it must leave every cell
// blank and black all the same, the pen in the colour asked for, the cursor
// light grey (for terminals that would draw it black) and home, and never write a character in the bottom-right cell, which on a
// terminal that wraps at once would scroll the screen.

#include "console/terminal/posix/screen_escapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <string_view>

#include "harness/vt_screen.h"

namespace versewright {
namespace {

using e2e::vt_screen;

vt_screen light_screen_without_background_erase(int rows, int cols) {
  return vt_screen(rows, cols, e2e::terminal_kind{e2e::light_palette(), false, false});
}

// Every cell written in the terminal's own colours first, so a cell the clear
// misses shows.
void fill_with_text(vt_screen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    screen.feed("\x1b[" + std::to_string(row) + ";1H" + std::string(static_cast<std::size_t>(screen.cols() - 1), 'X'));
  }
}

// Feeds `bytes`, an escape sequence whole at a time, and fails on a character
// written with the cursor in the bottom-right cell.
::testing::AssertionResult fed_without_writing_the_last_cell(vt_screen& screen, std::string_view bytes) {
  const e2e::cursor_position last{screen.rows() - 1, screen.cols() - 1};
  while (!bytes.empty()) {
    std::size_t length = 1;
    if (bytes.starts_with("\x1b]")) {
      length = bytes.find("\x1b\\") + 2;  // an OSC, to its string terminator
    } else if (bytes[0] == '\x1b') {
      length = bytes.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", 2) + 1;
    } else if (screen.cursor() == last) {
      return ::testing::AssertionFailure() << "a character written in the bottom-right cell";
    }
    screen.feed(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult blank_and_black(const vt_screen& screen, int rows_checked, int cols_checked) {
  const e2e::rgb black = screen.colors().colors[0];
  for (int row = 0; row < rows_checked; ++row) {
    for (int col = 0; col < cols_checked; ++col) {
      const vt_screen::look cell = screen.look_at(row, col);
      if (!cell.blank || cell.background != black) {
        return ::testing::AssertionFailure() << "cell " << row << "," << col << " not cleared to black:\n"
                                             << screen.dump();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(clear_escape, paints_every_cell_black_where_erasing_does_not_and_scrolls_nothing) {
  const struct {
    int rows;
    int cols;
  } sizes[] = {{24, 80}, {25, 80}, {1, 80}, {3, 2}, {60, 200}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.cols));
    vt_screen screen = light_screen_without_background_erase(size.rows, size.cols);
    fill_with_text(screen);
    const std::string clear =
        clear_escape(4, static_cast<std::size_t>(size.rows), static_cast<std::size_t>(size.cols));
    ASSERT_TRUE(fed_without_writing_the_last_cell(screen, clear));
    EXPECT_TRUE(blank_and_black(screen, size.rows, size.cols));
    EXPECT_EQ(screen.cursor(), (e2e::cursor_position{0, 0}));
    EXPECT_EQ(screen.pen_color(), 1) << "PC red is SGR 31";
    EXPECT_EQ(screen.pen_background(), 0);
    EXPECT_EQ(screen.cursor_color(), "#8c8c8c");
  }
}

// Lines written past the bottom of a terminal without background-colour
// erase scroll rows in in its own background, unless each is painted.
TEST(new_rows_painted, keep_the_screen_black_when_lines_scroll_past_the_bottom) {
  vt_screen screen = light_screen_without_background_erase(6, 20);
  screen.feed(clear_escape(7, 6, 20));
  std::string lines;
  for (int line = 0; line < 10; ++line) lines += "line " + std::to_string(line) + "\r\n";
  screen.feed(with_new_rows_painted(lines, 20));
  EXPECT_EQ(screen.line(4), "line 9") << screen.dump();
  EXPECT_EQ(screen.cursor(), (e2e::cursor_position{5, 0}));
  const e2e::rgb black = screen.colors().colors[0];
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 20; ++col) {
      EXPECT_EQ(screen.look_at(row, col).background, black) << row << "," << col << "\n" << screen.dump();
    }
  }
  // Unpainted, the same lines leave the rows that scrolled in light.
  vt_screen unpainted = light_screen_without_background_erase(6, 20);
  unpainted.feed(clear_escape(7, 6, 20) + lines);
  EXPECT_NE(unpainted.look_at(5, 0).background, black);
}

// WCAG's contrast of the cursor's colour with a grey of `level` (0 black, 255 white).
double cursor_contrast_with(int level) {
  const auto linear = [](int value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  // "ESC ] 12 ; # rrggbb ESC \"
  const std::string hex = std::string(cursor_color_escape).substr(6, 6);
  const int r = std::stoi(hex.substr(0, 2), nullptr, 16);
  const int g = std::stoi(hex.substr(2, 2), nullptr, 16);
  const int b = std::stoi(hex.substr(4, 2), nullptr, 16);
  const double cursor = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  const double other = linear(level);
  return (std::max(cursor, other) + 0.05) / (std::min(cursor, other) + 0.05);
}

TEST(cursor_color, stands_out_from_black_and_from_white_where_it_is_never_given_back) {
  ASSERT_TRUE(std::string(cursor_color_escape).starts_with("\x1b]12;#"));
  EXPECT_GE(cursor_contrast_with(0), 3.0);
  EXPECT_GE(cursor_contrast_with(255), 3.0);
}

// What a terminal reports, and the size the screens are drawn for: its own,
// unless it leaves out the rows or the columns, or both.
const struct {
  std::size_t rows;
  std::size_t cols;
  drawn_size drawn;
} reported_sizes[] = {
    {0, 0, {24, 80}}, {0, 100, {24, 80}}, {40, 0, {24, 80}}, {40, 100, {40, 100}}, {1, 1, {1, 1}},
};

TEST(size_to_draw, is_the_reported_size_or_24_by_80_when_half_or_all_of_it_is_missing) {
  for (const auto& c : reported_sizes) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    const drawn_size drawn = size_to_draw(c.rows, c.cols);
    EXPECT_EQ(drawn.rows, c.drawn.rows);
    EXPECT_EQ(drawn.cols, c.drawn.cols);
  }
}

TEST(clear_escape, on_a_terminal_that_gives_no_size_or_half_of_one_paints_24_by_80) {
  for (const auto& c : reported_sizes) {
    if (c.drawn != drawn_size{24, 80}) continue;
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    vt_screen screen = light_screen_without_background_erase(24, 80);
    fill_with_text(screen);
    const std::string clear = clear_escape(15, c.rows, c.cols);
    ASSERT_TRUE(fed_without_writing_the_last_cell(screen, clear));
    EXPECT_TRUE(blank_and_black(screen, 24, 80));
    EXPECT_EQ(screen.pen_color(), 15);
    EXPECT_EQ(clear, clear_escape(15, 24, 80));
  }
}

TEST(clear_escape, one_column_wide_leaves_only_the_last_cell_to_the_erase) {
  vt_screen screen = light_screen_without_background_erase(4, 1);
  ASSERT_TRUE(fed_without_writing_the_last_cell(screen, clear_escape(15, 4, 1)));
  EXPECT_TRUE(blank_and_black(screen, 3, 1));
}

TEST(clear_escape, drops_attributes_a_shell_left_on) {
  vt_screen screen = light_screen_without_background_erase(3, 10);
  screen.feed("\x1b[7;4m");
  screen.feed(clear_escape(15, 3, 10));
  screen.feed("x");
  EXPECT_EQ(screen.look_at(0, 0).foreground, (e2e::rgb{255, 255, 255})) << "reverse video still on";
  EXPECT_EQ(screen.look_at(0, 0).background, (e2e::rgb{0, 0, 0}));
}

}  // namespace
}  // namespace versewright
