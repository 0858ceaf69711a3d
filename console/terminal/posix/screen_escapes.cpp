#include "console/terminal/posix/screen_escapes.h"

namespace versewright {

namespace {


std::string move_to_row(std::size_t row) { return "\x1b[" + std::to_string(row) + ";1H"; }

// The PC palette counts blue as bit 0 and red as bit 2, SGR the other way
// round, so the low bits are mirrored.
int sgr_foreground(int pc_color) {
  const int rgb = ((pc_color & 1) << 2) | (pc_color & 2) | ((pc_color & 4) >> 2);
  return (pc_color & 8 ? 90 : 30) + rgb;
}

}  // namespace

drawn_size size_to_draw(std::size_t reported_rows, std::size_t reported_cols) {
  if (reported_rows == 0 || reported_cols == 0) return {24, 80};
  return {reported_rows, reported_cols};
}

// The Linux console shows 90-97 by turning the intensity on, and 30-37 alone
// leaves it on: after light blue, red would come out light red. SGR 22 turns it
// off again; on ECMA-48 terminals, where nothing else turns it on, it changes
// nothing.
std::string color_escape(int pc_color) {
  const std::string code = std::to_string(sgr_foreground(pc_color));
  return (pc_color & 8 ? "\x1b[" : "\x1b[22;") + code + ";40m";
}

std::string with_new_rows_painted(std::string_view bytes, std::size_t cols) {
  if (cols < 2) return std::string(bytes);
  std::string paint(cols - 1, ' ');
  paint += "\x1b[D\x1b[@ \r";
  std::string out;
  out.reserve(bytes.size() + paint.size());
  for (const char byte : bytes) {
    out += byte;
    if (byte == '\n') out += paint;
  }
  return out;
}

// Erasing (ESC[2J) fills with the pen's background only on terminals with
// background-colour erase; others (GNU screen by default, some serial
// terminals) erase to their own background. So every row is painted with
// spaces as well. Nothing may scroll: a space in the last column of the last
// row scrolls the screen on a terminal that wraps at once instead of at the
// next character. That row is painted up to the column before; the cursor steps
// back one, a blank inserted there (ESC[@) pushes the last space into the last
// column, and one more space fills the blank. (A screen one column wide keeps
// its last cell as the erase left it.) Attributes a shell may have left on
// (reverse, underline) go first, so the clear stands alone.
std::string clear_escape(int pc_color, std::size_t reported_rows, std::size_t reported_cols) {
  const auto [rows, cols] = size_to_draw(reported_rows, reported_cols);
  std::string out = "\x1b[0m" + color_escape(pc_color) + cursor_color_escape + "\x1b[2J";
  out.reserve(out.size() + rows * (cols + 10));
  const std::string row(cols, ' ');
  for (std::size_t r = 1; r < rows; ++r) {
    out += move_to_row(r);
    out += row;
  }
  out += move_to_row(rows);
  out.append(cols - 1, ' ');
  if (cols > 1) out += "\x1b[D\x1b[@ ";
  out += "\x1b[H";
  return out;
}

}  // namespace versewright
