// What scripts/xterm_check.sh asks about a run of the program in a real xterm.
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

// The log may not exist yet: xterm creates it once the program runs.
e2e::vt_screen screen_from_log(screen_size size, const std::string& log) {
  e2e::vt_screen screen(size.rows, size.cols);
  std::string bytes;
  try {
    bytes = realterm::read_file(log);
  } catch (const std::runtime_error&) {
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
      std::cerr << "xterm never showed";
      for (const std::string& text : texts) std::cerr << " \"" << text << "\"";
      std::cerr << " within " << milliseconds << " ms; its screen was:\n" << screen.dump();
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

int check_legible(screen_size size, const std::string& log, const std::string& shot) {
  const e2e::vt_screen screen = screen_from_log(size, log);
  const realterm::picture picture = realterm::parse_xwd(realterm::read_file(shot));
  const auto grid = realterm::grid_filling(picture, size.cols, size.rows);
  if (!grid) {
    std::cerr << "a " << picture.width << " x " << picture.height << " screenshot holds no " << size.cols << " x "
              << size.rows << " grid of cells\n";
    return 1;
  }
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 5 && args[1] == "wait") {
      return wait_for(size_from(args[0]), args[2], std::stol(args[3]), {args.begin() + 4, args.end()});
    }
    if (args.size() == 4 && args[1] == "legible") return check_legible(size_from(args[0]), args[2], args[3]);
  } catch (const std::exception& e) {
    std::cerr << "xterm_screen: " << e.what() << "\n";
    return 2;
  }
  std::cerr << "usage: xterm_screen COLSxROWS wait LOG MILLISECONDS TEXT...\n"
               "       xterm_screen COLSxROWS legible LOG SHOT.xwd\n";
  return 2;
}
