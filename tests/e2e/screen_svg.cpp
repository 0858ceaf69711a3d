// Draws one real screen of the program as an SVG picture for the README.
//
//   screen_svg [--screen title|menu] [--program PATH] OUTPUT.svg
//
// Runs the program in an 80 x 25 pseudo-terminal, reads the screen back through
// libvterm with its colours and writes it as monospace text on a dark
// background: each stretch of same-coloured characters one <text>, placed by
// its column, coloured from the xterm 16-colour palette.
//   title  the title banner with its dots, as it stands before the first clear
//   menu   the instruction box and the question, waiting for the answer
// Exits 1 when the screen never appears.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "harness/pauses.h"
#include "harness/session.h"
#include "harness/temp_dir.h"
#include "harness/vt_screen.h"

namespace {

// ==== Picture geometry

constexpr double font_size = 14;
constexpr double cell_width = font_size * 0.6;  // the advance of common monospace fonts
constexpr double line_height = 17;
constexpr double baseline = 13;                 // from the top of a row
constexpr double margin = 14;
constexpr char background[] = "#101010";
constexpr char default_foreground[] = "#d0d0d0";

// xterm's palette for SGR 30-37 and 90-97.
constexpr const char* palette[16] = {
    "#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
    "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff",
};

const char* fill_of(int color) {
  return color >= 0 && color < 16 ? palette[color] : default_foreground;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// ==== Screen to SVG

std::string to_svg(const e2e::vt_screen& screen, std::string_view caption) {
  const e2e::cursor_position cursor = screen.cursor();
  int rows = screen.rows();
  while (rows > 0 && screen.line(rows - 1).empty() && !(screen.cursor_visible() && cursor.row == rows - 1)) --rows;
  const double width = 2 * margin + screen.cols() * cell_width;
  const double height = 2 * margin + rows * line_height;

  std::ostringstream svg;
  svg << R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" << number(width) << R"(" height=")"
      << number(height) << R"(" viewBox="0 0 )" << number(width) << ' ' << number(height)
      << R"(" font-family="'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace" font-size=")"
      << number(font_size) << R"(" xml:space="preserve">)" << '\n';
  svg << "<title>" << escaped(caption) << "</title>\n";
  svg << R"(<rect width="100%" height="100%" rx="6" fill=")" << background << R"("/>)" << '\n';

  for (int row = 0; row < rows; ++row) {
    const std::string text = screen.cells(row, 0, screen.cols());
    int col = 0;
    while (col < screen.cols()) {
      if (text[static_cast<std::size_t>(col)] == ' ') {
        ++col;
        continue;
      }
      // One stretch: same colour, no space, so every piece sits on its column
      // whatever the font's own advance.
      const int color = screen.color_at(row, col);
      int end = col;
      while (end < screen.cols() && text[static_cast<std::size_t>(end)] != ' ' && screen.color_at(row, end) == color) {
        ++end;
      }
      const auto piece = std::string_view(text).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(end - col));
      svg << R"(<text x=")" << number(margin + col * cell_width) << R"(" y=")"
          << number(margin + row * line_height + baseline) << R"(" fill=")" << fill_of(color) << R"(" textLength=")"
          << number((end - col) * cell_width) << R"(" lengthAdjust="spacingAndGlyphs">)" << escaped(piece)
          << "</text>\n";
      col = end;
    }
  }
  if (screen.cursor_visible() && cursor.row < rows) {
    svg << R"(<rect x=")" << number(margin + cursor.col * cell_width) << R"(" y=")"
        << number(margin + cursor.row * line_height + 1) << R"(" width=")" << number(cell_width) << R"(" height=")"
        << number(line_height - 2) << R"(" fill=")" << default_foreground << R"(" opacity="0.7"/>)" << '\n';
  }
  svg << "</svg>\n";
  return svg.str();
}

// ==== Capturing a screen

std::optional<e2e::vt_screen> title_screen(e2e::session& run) {
  // The banner and its dots stand until the screen is first cleared.
  if (!run.wait_for_bytes(e2e::clear_screen)) return std::nullopt;
  return run.replay(*run.log().find(e2e::clear_screen));
}

std::optional<e2e::vt_screen> menu_screen(e2e::session& run) {
  // The box and the question, the cursor after the prompt.
  if (!run.wait_until([&](const e2e::vt_screen& s) {
        const e2e::cursor_position at = s.cursor();
        return s.contains("Please enter your choice.") && at.col == 2 && s.cells(at.row, 0, 2) == "> ";
      })) {
    return std::nullopt;
  }
  return run.replay(run.log().size());
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: screen_svg [--screen title|menu] [--program PATH] OUTPUT.svg\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string which = "title";
  std::string program = e2e::program_path();
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--screen" && i + 1 < argc) {
      which = argv[++i];
    } else if (arg == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (!arg.starts_with("-") && output.empty()) {
      output = argv[i];
    } else {
      usage();
    }
  }
  if (output.empty() || (which != "title" && which != "menu")) usage();

  try {
    e2e::temp_dir dir;
    e2e::launch_options options;
    options.working_dir = dir.path();
    e2e::session run(options, program);
    const auto screen = which == "title" ? title_screen(run) : menu_screen(run);
    const std::string caption = which == "title" ? "Versewright's title screen in an 80-column terminal"
                                                 : "Versewright's instruction box and its first question";
    // The picture is taken; the rest of the run is of no interest.
    run.child().send_signal(SIGTERM);
    run.finish();
    if (!screen) {
      std::fprintf(stderr, "screen_svg: the %s screen never appeared\n%s", which.c_str(), run.screen().dump().c_str());
      return 1;
    }
    std::ofstream file(output, std::ios::binary);
    file << to_svg(*screen, caption);
    file.close();
    if (!file) {
      std::fprintf(stderr, "screen_svg: cannot write %s\n", output.c_str());
      return 1;
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "screen_svg: %s\n", failure.what());
    return 1;
  }
  return 0;
}
