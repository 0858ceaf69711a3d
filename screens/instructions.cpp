/*
 * Draws a framed box of 11 lines, each 76 columns wide, that explains the plan and lists two
 * choices. Text rows go through one helper that expects the frame colour on entry and restores it
 * on exit, so the borders and the divider need no colour call of their own.
 */
#include "screens/instructions.h"

#include <array>
#include <string>
#include <string_view>

#include "console/operations.h"

namespace versewright {

namespace {

constexpr std::size_t inner_width = 74;
constexpr int frame_color = 10;
constexpr int text_color = 15;

constexpr std::array<std::string_view, 6> explanation = {
    " This program can create a Bible reading study plan. It will save your",
    " plan in the file called, Reading_Schedule.txt. From there it may be",
    " pasted into your favorite document viewer.",
    " Before any of this is done, please tell whether your Bible has",
    " continual counting of pages or restarts counting page numbers in the New",
    " Testament.",
};

constexpr std::array<std::string_view, 2> options = {
    " 1) Page numbers continue from the Old Testament into the New Testament.",
    " 2) Page numbers start over in the New Testament.",
};

// Checked at compile time because the padding in text_row would silently cut a longer row.
constexpr bool all_fit(auto rows) {
  for (const auto row : rows)
    if (row.size() > inner_width) return false;
  return true;
}
static_assert(all_fit(explanation) && all_fit(options), "a row would push the right border out");

void text_row(console& c, std::string_view text) {
  std::string padded(text);
  // Pads with spaces: the 72-character first option gets two, which puts the right border in
  // column 76.
  padded.resize(inner_width, ' ');
  c.write("*");
  SETCOLOR(c, text_color);
  c.write(padded);
  SETCOLOR(c, frame_color);
  write_line(c, "*");
}

}  // namespace

std::int16_t SHOWINSTRUCTIONS(console& c) {
  const std::string border(inner_width + 2, '*');
  SETCOLOR(c, frame_color);
  write_line(c, border);
  for (const auto row : explanation) text_row(c, row);
  // Written whole in the frame colour, since it holds no text.
  write_line(c, "*" + std::string(inner_width, ' ') + "*");
  for (const auto row : options) text_row(c, row);
  write_line(c, border);
  // The numbered question that follows is written in white without setting it.
  SETCOLOR(c, text_color);
  return 0;
}

}  // namespace versewright
