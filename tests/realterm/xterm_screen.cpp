// What scripts/xterm_check.sh asks about a run of the program in a real xterm
// or rxvt-unicode (the log: xterm's own, or script(1)'s inside rxvt-unicode).
//
//   xterm_screen COLSxROWS wait LOG MILLISECONDS TEXT...
//       waits until the screen that xterm's log of the program's output draws
//       (read through libvterm) shows every TEXT somewhere; exits 1, printing
//       that screen, when it still does not after MILLISECONDS
//   xterm_screen COLSxROWS legible LOG SHOT.xwd
//       every character that screen holds must stand out from its own cell in
//       the screenshot: the cell's commonest colour is its background, and some
//       of its pixels must contrast with it at least 3:1 (the least contrast
//       WCAG 2 allows for large text and for the parts of a user interface);
//       exits 1 and names every row with a cell that does not
//   xterm_screen COLSxROWS cursor LOG SHOT.xwd
//       the cursor, where that screen has it (visible, on a blank cell with a
//       blank cell after it), must show in the screenshot: at least a cell's
//       width of its pixels contrast 3:1 with the blank cell after it; exits 1
//       when it does not (a cursor drawn black on the program's black)
//   xterm_screen COLSxROWS exact LOG SHOT.xwd
//       every cell of that screen (but the cursor's) must show something in
//       the screenshot exactly where the log has a character there: no stray
//       character (a "\" the terminal printed of a sequence it did not take
//       whole), nothing swallowed (text after a sequence the terminal took for
//       unfinished); exits 1 and names every row where that is not so
//
// The log tells what was written and so which cells must show something; the
// screenshot tells what a user saw there. White text on xterm's white, the
// program's colours before it painted its own background, shows as nothing.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/vt_screen.h"
#include "realterm/cells.h"
#include "realterm/picture.h"

namespace {

constexpr double minimum_contrast = 3.0;

struct screen_size {
  int cols = 0;
  int rows = 0;
};

screen_size size_from(const std::string& text) {
  screen_size size;
  char x = 0;
  if (std::sscanf(text.c_str(), "%d%c%d", &size.cols, &x, &size.rows) != 3 || x != 'x' || size.cols <= 0 ||
      size.rows <= 0) {
    throw std::runtime_error("a size is COLSxROWS, e.g. 80x24: " + text);
  }
  return size;
}

// The log may not exist yet: the terminal creates it once the program runs.
// script(1) starts its log with a line of its own ("Script started on ..."),
// which the terminal never showed.
e2e::vt_screen screen_from_log(screen_size size, const std::string& log) {
  e2e::vt_screen screen(size.rows, size.cols);
  std::string bytes;
  try {
    bytes = realterm::read_file(log);
  } catch (const std::runtime_error&) {
  }
  if (bytes.starts_with("Script started on ")) {
    const std::size_t line_end = bytes.find('\n');
    bytes.erase(0, line_end == std::string::npos ? bytes.size() : line_end + 1);
  }
  screen.feed(bytes);
  return screen;
}

int wait_for(screen_size size, const std::string& log, long milliseconds, const std::vector<std::string>& texts) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const e2e::vt_screen screen = screen_from_log(size, log);
    bool all = true;
    for (const std::string& text : texts) all = all && screen.contains(text);
    if (all) return 0;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::cerr << "the terminal never showed";
      for (const std::string& text : texts) std::cerr << " \"" << text << "\"";
      std::cerr << " within " << milliseconds << " ms; its screen was:\n" << screen.dump();
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

// The screenshot's grid of cells, or nothing, said on standard error.
std::optional<realterm::cell_grid> grid_of(const realterm::picture& picture, screen_size size) {
  const auto grid = realterm::grid_filling(picture, size.cols, size.rows);
  if (!grid) {
    std::cerr << "a " << picture.width << " x " << picture.height << " screenshot holds no " << size.cols << " x "
              << size.rows << " grid of cells\n";
  }
  return grid;
}

// Whether a cell shows something in the screenshot: a few pixels standing
// apart from the cell's own colour (1.5:1, so a thin or dim glyph counts,
// and a blank cell of one colour does not).
bool shows_something(const realterm::picture& picture, const realterm::cell_grid& grid, int row, int col) {
  const realterm::rgb paper = realterm::look_of(picture, grid, row, col).background;
  return realterm::pixels_standing_out(picture, grid, row, col, paper, 1.5) >= 2;
}

// Every cell shows something exactly where the log's screen holds a character
// (the cursor's cell left out): no stray character, nothing swallowed.
int check_exact(screen_size size, const std::string& log, const std::string& shot) {
  const e2e::vt_screen screen = screen_from_log(size, log);
  const realterm::picture picture = realterm::parse_xwd(realterm::read_file(shot));
  const auto grid = grid_of(picture, size);
  if (!grid) return 1;
  const e2e::cursor_position cursor = screen.cursor();
  int rows_failed = 0;
  int characters = 0;
  for (int row = 0; row < size.rows; ++row) {
    const std::string text = screen.cells(row, 0, size.cols);
    std::string marks(text.size(), ' ');
    int wrong = 0;
    for (int col = 0; col < size.cols; ++col) {
      if (row == cursor.row && col == cursor.col) continue;
      const bool written = text[static_cast<std::size_t>(col)] != ' ';
      characters += written ? 1 : 0;
      if (written == shows_something(picture, *grid, row, col)) continue;
      ++wrong;
      marks[static_cast<std::size_t>(col)] = written ? 'v' : '^';
    }
    if (wrong == 0) continue;
    ++rows_failed;
    std::cerr << "row " << row + 1 << ": " << wrong
              << " cells show otherwise than written (^: something where nothing was, v: nothing where something was)\n  |"
              << text << "|\n   " << marks << "\n";
  }
  if (rows_failed != 0) return 1;
  std::cout << characters << " characters shown where written and nothing else (cells " << grid->cell_width << " x "
            << grid->cell_height << ")\n";
  return 0;
}

int check_legible(screen_size size, const std::string& log, const std::string& shot) {
  const e2e::vt_screen screen = screen_from_log(size, log);
  const realterm::picture picture = realterm::parse_xwd(realterm::read_file(shot));
  const auto grid = grid_of(picture, size);
  if (!grid) return 1;
  int checked = 0, rows_failed = 0;
  for (int row = 0; row < size.rows; ++row) {
    const std::string text = screen.cells(row, 0, size.cols);
    std::string marks(text.size(), ' ');
    int failed = 0;
    realterm::cell_look worst;
    worst.contrast = 100;
    for (int col = 0; col < size.cols; ++col) {
      if (text[static_cast<std::size_t>(col)] == ' ') continue;
      ++checked;
      const realterm::cell_look look = realterm::look_of(picture, *grid, row, col);
      if (look.contrast >= minimum_contrast) continue;
      ++failed;
      marks[static_cast<std::size_t>(col)] = '^';
      if (look.contrast < worst.contrast) worst = look;
    }
    if (failed == 0) continue;
    ++rows_failed;
    std::cerr << "row " << row + 1 << ": " << failed << " of its characters do not stand out (the least: "
              << realterm::hex(worst.ink) << " on " << realterm::hex(worst.background) << ", contrast "
              << worst.contrast << ")\n  |" << text << "|\n   " << marks << "\n";
  }
  if (checked == 0) {
    std::cerr << "the log's screen holds no character to look for\n";
    return 1;
  }
  if (rows_failed != 0) return 1;
  std::cout << checked << " characters legible (cells " << grid->cell_width << " x " << grid->cell_height << ")\n";
  return 0;
}

int check_cursor(screen_size size, const std::string& log, const std::string& shot) {
  const e2e::vt_screen screen = screen_from_log(size, log);
  const e2e::cursor_position at = screen.cursor();
  if (!screen.cursor_visible() || at.col + 1 >= size.cols || screen.cells(at.row, at.col, 2) != "  ") {
    std::cerr << "the log's screen has no visible cursor on a blank cell before another:\n" << screen.dump();
    return 1;
  }
  const realterm::picture picture = realterm::parse_xwd(realterm::read_file(shot));
  const auto grid = grid_of(picture, size);
  if (!grid) return 1;
  const realterm::rgb paper = realterm::look_of(picture, *grid, at.row, at.col + 1).background;
  const int shown = realterm::pixels_standing_out(picture, *grid, at.row, at.col, paper, minimum_contrast);
  const realterm::cell_look look = realterm::look_of(picture, *grid, at.row, at.col);
  std::cout << "the cursor at row " << at.row + 1 << " column " << at.col + 1 << ": " << shown << " of its "
            << grid->cell_width * grid->cell_height << " pixels stand out from " << realterm::hex(paper) << " (it is "
            << realterm::hex(look.background) << " with " << realterm::hex(look.ink) << ")\n";
  return shown >= grid->cell_width ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 5 && args[1] == "wait") {
      return wait_for(size_from(args[0]), args[2], std::stol(args[3]), {args.begin() + 4, args.end()});
    }
    if (args.size() == 4 && args[1] == "legible") return check_legible(size_from(args[0]), args[2], args[3]);
    if (args.size() == 4 && args[1] == "cursor") return check_cursor(size_from(args[0]), args[2], args[3]);
    if (args.size() == 4 && args[1] == "exact") return check_exact(size_from(args[0]), args[2], args[3]);
  } catch (const std::exception& e) {
    std::cerr << "xterm_screen: " << e.what() << "\n";
    return 2;
  }
  std::cerr << "usage: xterm_screen COLSxROWS wait LOG MILLISECONDS TEXT...\n"
               "       xterm_screen COLSxROWS legible LOG SHOT.xwd\n"
               "       xterm_screen COLSxROWS cursor LOG SHOT.xwd\n"
               "       xterm_screen COLSxROWS exact LOG SHOT.xwd\n";
  return 2;
}
