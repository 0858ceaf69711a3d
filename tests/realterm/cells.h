#pragma once
// A terminal's character cells as they show in a screenshot: where each cell
// lies, the colour it is painted in (its background) and the colour of what is
// drawn on it (its ink), and how far the two stand apart for an eye.

#include <optional>
#include <string>

#include "realterm/picture.h"

namespace realterm {

struct cell_grid {
  int left = 0;
  int top = 0;
  int cell_width = 0;
  int cell_height = 0;
  int cols = 0;
  int rows = 0;
};

// The grid of `cols` x `rows` cells that fills `p` exactly, but for an equal
// border of up to 20 pixels all round (xterm's internal border, none for a VGA
// text screen); nothing when no such grid fits.
std::optional<cell_grid> grid_filling(const picture& p, int cols, int rows);

struct cell_look {
  rgb background;      // the cell's commonest colour
  rgb ink;             // its commonest other colour (the background when it has none)
  int ink_pixels = 0;  // pixels in the ink colour
  double contrast = 1; // between ink and background, 1 (none) to 21 (black on white)
};

// `skip_bottom` pixel rows at the cell's foot are left out: where a VGA text
// screen draws its underline cursor.
cell_look look_of(const picture& p, const cell_grid& grid, int row, int col, int skip_bottom = 0);

// The pixels of a cell that contrast with `paper` at least `contrast`: what
// a cursor drawn there shows of itself, told against the cell beside it.
int pixels_standing_out(const picture& p, const cell_grid& grid, int row, int col, rgb paper, double contrast);

// WCAG 2's contrast ratio of two colours from their relative luminance.
double contrast_ratio(rgb a, rgb b);

}  // namespace realterm
