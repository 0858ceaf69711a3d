// Drives the program on the Linux console of a QEMU machine and checks the
// colours the VGA text screen shows (scripts/linux_console_check.sh boots it).
//
//   vga_console MONITOR_SOCKET SERIAL_FILE WORK_DIR
//
// Through QEMU's monitor it takes screenshots (`screendump`) and types keys
// (`sendkey`): on the title it checks "Orv's", the block letters, the credit
// and the pause's seven groups of dots; then the instruction box and question,
// the answer 1, the page-count question, the answer 1200 with its echo, the
// closing line and its dots, and the screen the program leaves when it ends,
// where the escapes the console has no use for (the cursor's colour, set and
// given back) must have drawn nothing. The machine's /init reports on the
// serial port when the program has started and with which status it ended,
// then waits for Enter before it powers off.
//
// Text is found without reading glyphs: a row shows a text when the cells that
// hold ink are exactly its non-blank characters. The colours are the VGA
// palette's, exact. Exits 0 when everything shows as it should, 1 naming each
// wrong colour, 2 when the machine or a screen never came.

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "realterm/cells.h"
#include "realterm/picture.h"
#include "realterm/qemu_monitor.h"
#include "realterm/vga_palette.h"

namespace {

using realterm::qemu_monitor;
using clock_type = qemu_monitor::clock;

constexpr int cols = 80;
constexpr int rows = 25;
// The Linux console draws its underline cursor on rows 13 and 14 of a 16-row
// cell, and QEMU shows it only in the on half of its blink: the cell's three
// lowest rows are left out of every look, so a cell holds ink whichever half a
// screenshot catches. (An underscore, on row 13, shows as blank.)
constexpr int cursor_rows = 3;

namespace pc {
constexpr int green = 2, cyan = 3, red = 4, magenta = 5, light_blue = 9, light_green = 10, light_magenta = 13,
              yellow = 14, white = 15;
}

const clock_type::time_point started = clock_type::now();

long elapsed_ms() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - started).count());
}

clock_type::time_point in_seconds(int seconds) { return clock_type::now() + std::chrono::seconds(seconds); }

struct screen {
  realterm::picture picture;
  realterm::cell_grid grid;

  realterm::cell_look look(int row, int col) const { return realterm::look_of(picture, grid, row, col, cursor_rows); }
  std::optional<realterm::rgb> ink(int row, int col) const {
    const realterm::cell_look l = look(row, col);
    if (l.ink_pixels == 0) return std::nullopt;
    return l.ink;
  }
  // '#' for each cell with ink, ' ' for each without, trailing blanks cut.
  std::string shape(int row) const {
    std::string marks;
    for (int col = 0; col < cols; ++col) marks += ink(row, col) ? '#' : ' ';
    marks.erase(marks.find_last_not_of(' ') + 1);
    return marks;
  }
};

std::string shape_of(const std::string& text) {
  std::string marks;
  for (const char ch : text) marks += ch == ' ' ? ' ' : '#';
  marks.erase(marks.find_last_not_of(' ') + 1);
  return marks;
}

// The first row from `from` on that shows `text` (its shape) and nothing else.
std::optional<int> row_showing(const screen& s, const std::string& text, int from = 0) {
  const std::string wanted = shape_of(text);
  for (int row = from; row < rows; ++row) {
    if (s.shape(row) == wanted) return row;
  }
  return std::nullopt;
}

class machine {
 public:
  machine(const std::string& socket, std::string serial, std::filesystem::path work)
      : monitor_(socket, in_seconds(20)), serial_(std::move(serial)), work_(std::move(work)) {}

  std::optional<screen> shot() {
    const std::filesystem::path file = work_ / "screen.ppm";
    std::filesystem::remove(file);
    monitor_.command("screendump " + file.string(), in_seconds(10));
    try {
      screen s{realterm::parse_ppm(realterm::read_file(file)), {}};
      const auto grid = realterm::grid_filling(s.picture, cols, rows);
      if (!grid) return std::nullopt;  // not the 80 x 25 text screen (yet)
      s.grid = *grid;
      return s;
    } catch (const std::runtime_error&) {
      return std::nullopt;
    }
  }

  // Screenshots every 100 ms until one passes `ready`.
  screen wait_for(const std::string& what, int seconds, const std::function<bool(const screen&)>& ready) {
    const auto deadline = in_seconds(seconds);
    for (;;) {
      const std::optional<screen> s = shot();
      if (s && ready(*s)) {
        std::cout << elapsed_ms() << " ms: " << what << "\n";
        keep(*s, what);
        return *s;
      }
      if (clock_type::now() >= deadline) {
        if (s) keep(*s, what + " (never came)");
        throw std::runtime_error(what + ": not on the screen within " + std::to_string(seconds) + " s");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  void keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) monitor_.command("sendkey " + name, in_seconds(10));
  }

  // Waits for a line from the machine's /init on the serial port.
  std::string serial_line(const std::string& prefix, int seconds) {
    const auto deadline = in_seconds(seconds);
    for (;;) {
      std::string text;
      try {
        text = realterm::read_file(serial_);
      } catch (const std::runtime_error&) {
      }
      const std::size_t at = text.find(prefix);
      const std::size_t end = at == std::string::npos ? at : text.find('\n', at);
      if (end != std::string::npos) {
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (clock_type::now() >= deadline) {
        throw std::runtime_error("the machine never said \"" + prefix + "\" within " + std::to_string(seconds) +
                                 " s; its serial port said:\n" + text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  void keep(const screen&, const std::string& what) {
    std::string name;
    for (const char ch : what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    std::error_code ignored;
    std::filesystem::copy_file(work_ / "screen.ppm", work_ / (name + ".ppm"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  qemu_monitor monitor_;
  std::string serial_;
  std::filesystem::path work_;
};

// ==== Colour checks: each names what it looked at, what it found and what belongs there.

int failures = 0;

// Every cell with ink in the stretch shows `colour` on the console's black.
void expect_colour(const screen& s, const std::string& what, int row, int from_col, int to_col, int colour) {
  std::map<std::string, int> found;
  int cells = 0;
  for (int col = from_col; col <= to_col; ++col) {
    const realterm::cell_look look = s.look(row, col);
    if (look.ink_pixels == 0) continue;
    ++cells;
    if (realterm::vga_number(look.background) != 0) {
      ++found[realterm::vga_name(look.ink) + " on " + realterm::vga_name(look.background)];
    } else if (realterm::vga_number(look.ink) != colour) {
      ++found[realterm::vga_name(look.ink)];
    }
  }
  if (cells == 0) {
    std::cout << "  FAIL " << what << ": nothing drawn on row " << row + 1 << "\n";
    ++failures;
    return;
  }
  if (found.empty()) {
    std::cout << "  ok   " << what << ": " << realterm::vga_name(colour) << " on black\n";
    return;
  }
  ++failures;
  std::cout << "  FAIL " << what << ": shows";
  for (const auto& [name, count] : found) std::cout << " " << name << " in " << count << " of " << cells << " cells;";
  std::cout << " " << realterm::vga_name(colour) << " on black belongs there\n";
}

void check_title(const screen& s) {
  expect_colour(s, "\"Orv's\"", 0, 0, 4, pc::white);
  int rows_of_letters = 0;
  for (int row = 1; row <= 15; ++row) rows_of_letters += row != 8 && !s.shape(row).empty();
  if (rows_of_letters != 14) {
    std::cout << "  FAIL the block letters: " << rows_of_letters << " of their 14 rows drawn\n";
    ++failures;
  }
  // The credit stands on the block letters' second row, from column 50 on.
  for (int row = 1; row <= 7; ++row) {
    expect_colour(s, "VERSE, row " + std::to_string(row), row, 0, row == 2 ? 48 : cols - 1, pc::light_blue);
  }
  for (int row = 9; row <= 15; ++row) expect_colour(s, "WRIGHT, row " + std::to_string(row - 8), row, 0, cols - 1, pc::light_blue);
  expect_colour(s, "the credit \"Produced by Orvelin\"", 2, 49, 67, pc::red);
  const int groups[7] = {pc::magenta, pc::yellow, pc::red, pc::green, pc::cyan, pc::light_magenta, pc::yellow};
  for (int g = 0; g < 7; ++g) {
    expect_colour(s, "the title's dots " + std::to_string(g * 10 + 1) + "-" + std::to_string(g * 10 + 10), 16, g * 10,
                  g * 10 + 9, groups[g]);
  }
}

int run(const std::string& socket, const std::string& serial, const std::filesystem::path& work) {
  machine m(socket, serial, work);
  const std::string start = m.serial_line("versewright starting", 60);
  std::cout << elapsed_ms() << " ms: " << start << "\n";

  const std::string credit_row = std::string(49, ' ') + "Produced by Orvelin";
  const screen title = m.wait_for("the title with its 70 dots", 60, [&](const screen& s) {
    return s.shape(0) == shape_of("Orv's") && s.shape(2).size() == credit_row.size() &&
           s.shape(2).substr(49) == shape_of(credit_row).substr(49) && s.shape(16) == std::string(70, '#');
  });
  check_title(title);

  const std::string question = "Please enter your choice.";
  const screen menu = m.wait_for("the instruction box and the question", 30, [&](const screen& s) {
    return s.shape(0) == std::string(76, '#') && row_showing(s, question) && row_showing(s, ">");
  });
  expect_colour(menu, "the box's top border", 0, 0, 75, pc::light_green);
  // The box's eighth row is its blank one.
  for (const int row : {1, 2, 3, 4, 5, 6, 8, 9}) {
    expect_colour(menu, "the box's text, row " + std::to_string(row + 1), row, 1, 74, pc::white);
  }
  expect_colour(menu, "the box's bottom border", 10, 0, 75, pc::light_green);
  expect_colour(menu, "\"" + question + "\"", *row_showing(menu, question), 0, cols - 1, pc::white);

  m.keys({"1", "ret"});
  const std::string pages = "Please give the total number of pages your Bible has.";
  const screen asked = m.wait_for("the page-count question", 30, [&](const screen& s) { return row_showing(s, pages).has_value(); });
  expect_colour(asked, "\"" + pages + "\"", *row_showing(asked, pages), 0, cols - 1, pc::white);

  m.keys({"1", "2", "0", "0"});
  const screen typed = m.wait_for("the answer 1200", 30, [&](const screen& s) { return row_showing(s, "> 1200").has_value(); });
  expect_colour(typed, "the typed \"> 1200\"", *row_showing(typed, "> 1200"), 0, 5, pc::white);

  m.keys({"ret"});
  const std::string closing = "Your file is complete!  Closing Program.";
  const screen done = m.wait_for("the closing line with its 30 dots", 30, [&](const screen& s) {
    const auto row = row_showing(s, closing);
    return row && *row + 1 < rows && s.shape(*row + 1) == std::string(30, '#');
  });
  const int closing_row = *row_showing(done, closing);
  expect_colour(done, "the closing line", closing_row, 0, cols - 1, pc::white);
  const int closing_groups[3] = {pc::cyan, pc::light_magenta, pc::yellow};
  for (int g = 0; g < 3; ++g) {
    expect_colour(done, "the closing dots " + std::to_string(g * 10 + 1) + "-" + std::to_string(g * 10 + 10),
                  closing_row + 1, g * 10, g * 10 + 9, closing_groups[g]);
  }

  const std::string status = m.serial_line("versewright status", 30);
  std::cout << elapsed_ms() << " ms: " << status << "\n";
  if (status != "versewright status 0") {
    std::cout << "  FAIL the run did not end with status 0\n";
    ++failures;
  }
  // The script compares the plan's checksum with the one it expects.
  std::cout << "  " << m.serial_line("plan", 10) << "\n";

  // The program has ended, so all it wrote is on the screen: the reset after
  // the closing pause adds no character to it.
  const screen left = m.wait_for("the screen the program left", 10, [](const screen&) { return true; });
  int rows_changed = 0;
  for (int row = 0; row < rows; ++row) {
    if (left.shape(row) == done.shape(row)) continue;
    std::cout << "  FAIL row " << row + 1 << " changed after the closing pause: |" << done.shape(row) << "| became |"
              << left.shape(row) << "|\n";
    ++rows_changed;
  }
  failures += rows_changed;
  if (rows_changed == 0) std::cout << "  ok   nothing drawn after the closing pause\n";
  m.keys({"ret"});
  return failures == 0 ? 0 : 1;
}

// `vga_console --shapes SHOT.ppm` prints each row's cells with ink, for a look
// at a screenshot the check would not accept.
int print_shapes(const std::string& path) {
  screen s{realterm::parse_ppm(realterm::read_file(path)), {}};
  const auto grid = realterm::grid_filling(s.picture, cols, rows);
  if (!grid) throw std::runtime_error("not an 80 x 25 text screen");
  s.grid = *grid;
  for (int row = 0; row < rows; ++row) std::cout << "|" << s.shape(row) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--shapes") {
    try {
      return print_shapes(argv[2]);
    } catch (const std::exception& e) {
      std::cout << "vga_console: " << e.what() << "\n";
      return 2;
    }
  }
  if (argc != 4) {
    std::cerr << "usage: vga_console MONITOR_SOCKET SERIAL_FILE WORK_DIR\n"
                 "       vga_console --shapes SHOT.ppm\n";
    return 2;
  }
  try {
    const int status = run(argv[1], argv[2], argv[3]);
    if (status != 0) std::cout << failures << " check(s) failed\n";
    return status;
  } catch (const std::exception& e) {
    std::cout << "vga_console: " << e.what() << "\n";
    return 2;
  }
}
