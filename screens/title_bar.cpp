/*
 * Writes a heading, seven rows of one block word, an empty line and seven rows of another. Output
 * goes line by line, so a word is built across its letters: block_row takes the same row from each
 * glyph and joins them. The credit breaks the pattern of whole-line writes, as it shares a row
 * with the first word in another colour. Colour is console state, so it is set before the text it
 * applies to and left white at the end.
 */
#include "screens/title_bar.h"

#include <array>
#include <string>
#include <string_view>

#include "console/operations.h"

namespace versewright {

namespace {

// ==== Block letters ====
// Every glyph shares one 7 x 7 box and every pair of neighbours one 2-column gap,
// so both words have the same rhythm. Each glyph is drawn with its own capital.

constexpr int glyph_rows = 7;
constexpr int glyph_width = 7;
constexpr std::string_view letter_gap = "  ";

using glyph = std::array<std::string_view, glyph_rows>;

// Covers just the letters of the two words. Another letter gives seven empty views, so it would
// add no columns of its own while its gap remained.
constexpr glyph glyph_for(char letter) {
  switch (letter) {
    case 'V': return {"V     V",
                      "V     V",
                      "V     V",
                      " V   V ",
                      " V   V ",
                      "  V V  ",
                      "   V   "};
    case 'E': return {"EEEEEEE",
                      "E      ",
                      "E      ",
                      "EEEEE  ",
                      "E      ",
                      "E      ",
                      "EEEEEEE"};
    case 'R': return {"RRRRRR ",
                      "R     R",
                      "R     R",
                      "RRRRRR ",
                      "R   R  ",
                      "R    R ",
                      "R     R"};
    case 'S': return {" SSSSS ",
                      "S     S",
                      "S      ",
                      " SSSSS ",
                      "      S",
                      "S     S",
                      " SSSSS "};
    case 'W': return {"W     W",
                      "W     W",
                      "W     W",
                      "W  W  W",
                      "W  W  W",
                      "W W W W",
                      " W   W "};
    case 'I': return {"IIIIIII",
                      "   I   ",
                      "   I   ",
                      "   I   ",
                      "   I   ",
                      "   I   ",
                      "IIIIIII"};
    case 'G': return {" GGGGG ",
                      "G     G",
                      "G      ",
                      "G  GGGG",
                      "G     G",
                      "G     G",
                      " GGGGG "};
    case 'H': return {"H     H",
                      "H     H",
                      "H     H",
                      "HHHHHHH",
                      "H     H",
                      "H     H",
                      "H     H"};
    case 'T': return {"TTTTTTT",
                      "   T   ",
                      "   T   ",
                      "   T   ",
                      "   T   ",
                      "   T   ",
                      "   T   "};
    default: return {};
  }
}

// One row of a block word, without trailing spaces so nothing spills towards the
// right edge of a narrow terminal.
std::string block_row(std::string_view word, int row) {
  std::string line;
  // Room for one gap per letter, one more than is used: 45 characters for VERSE, whose full row
  // takes 5 x 7 + 4 x 2 = 43.
  line.reserve(word.size() * (glyph_width + letter_gap.size()));
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (i > 0) line += letter_gap;
    line += glyph_for(word[i])[static_cast<std::size_t>(row)];
  }
  // For a row of spaces alone, find_last_not_of gives npos and adding 1 wraps to 0, so the whole
  // line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

constexpr int white = 15;
constexpr int light_blue = 9;
constexpr int red = 4;
// The credit shares the second VERSE row and starts in column 50.
constexpr std::size_t credit_column = 50;

}  // namespace

std::int16_t SHOWTITLEBAR(console& c) {
  SETCOLOR(c, white);
  write_line(c, "Orv's                    ");

  SETCOLOR(c, light_blue);
  for (int row = 0; row < glyph_rows; ++row) {
    std::string line = block_row("VERSE", row);
    if (row == 1) {
      // The trimmed row is 37 characters long here, so 12 spaces bring it to 49 and the next write
      // starts in column 50.
      line.resize(credit_column - 1, ' ');
      c.write(line);
      SETCOLOR(c, red);
      write_line(c, "Produced by Orvelin");
      // The five rows below and the second word rely on this colour; without it they would come
      // out red.
      SETCOLOR(c, light_blue);
    } else {
      write_line(c, line);
    }
  }

  write_line(c, "");

  for (int row = 0; row < glyph_rows; ++row) write_line(c, block_row("WRIGHT", row));

  SETCOLOR(c, white);
  return 0;
}

}  // namespace versewright
