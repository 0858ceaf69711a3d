/*
 * Turns a screenshot into per-cell colour measurements. A grid is fitted to the picture first, and
 * the other functions use it to turn a row and column into a pixel rectangle. They then count
 * colours there or compare each pixel with a given paper colour, both through the same contrast
 * ratio. Nothing checks row or col, so callers must stay inside the grid.
 */
#include "realterm/cells.h"

#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace realterm {

namespace {

double linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(rgb c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

// Gives rgb the strict ordering std::map needs; it has only equality of its own.
struct by_value {
  bool operator()(rgb a, rgb b) const { return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b); }
};

}  // namespace

std::optional<cell_grid> grid_filling(const picture& p, int cols, int rows) {
  if (cols <= 0 || rows <= 0) return std::nullopt;
  // The smallest fitting border wins: 484 x 316 for 80 x 24 fails at 0 and 1, then 480 x 312 gives
  // 6 x 13 cells.
  for (int border = 0; border <= 20; ++border) {
    const int inner_width = p.width - 2 * border, inner_height = p.height - 2 * border;
    if (inner_width <= 0 || inner_height <= 0) break;
    if (inner_width % cols == 0 && inner_height % rows == 0) {
      return cell_grid{border, border, inner_width / cols, inner_height / rows, cols, rows};
    }
  }
  return std::nullopt;
}

cell_look look_of(const picture& p, const cell_grid& grid, int row, int col, int skip_bottom) {
  std::map<rgb, int, by_value> counts;
  const int x0 = grid.left + col * grid.cell_width, y0 = grid.top + row * grid.cell_height;
  for (int y = y0; y < y0 + grid.cell_height - skip_bottom; ++y) {
    for (int x = x0; x < x0 + grid.cell_width; ++x) ++counts[p.at(x, y)];
  }
  cell_look look;
  int most = 0;
  for (const auto& [colour, count] : counts) {
    // Strict comparison settles ties for the lowest colour in by_value order.
    if (count > most) std::tie(look.background, most) = std::pair{colour, count};
  }
  // Stays so for a one-colour cell, giving ink_pixels 0 and contrast 1.
  look.ink = look.background;
  for (const auto& [colour, count] : counts) {
    if (!(colour == look.background) && count > look.ink_pixels) std::tie(look.ink, look.ink_pixels) = std::pair{colour, count};
  }
  look.contrast = contrast_ratio(look.ink, look.background);
  return look;
}

int pixels_standing_out(const picture& p, const cell_grid& grid, int row, int col, rgb paper, double contrast) {
  int count = 0;
  const int x0 = grid.left + col * grid.cell_width, y0 = grid.top + row * grid.cell_height;
  for (int y = y0; y < y0 + grid.cell_height; ++y) {
    for (int x = x0; x < x0 + grid.cell_width; ++x) count += contrast_ratio(p.at(x, y), paper) >= contrast;
  }
  return count;
}

double contrast_ratio(rgb a, rgb b) {
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so argument order doesn't matter; white against black is 1.05
  // / 0.05 = 21.
  return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

}  // namespace realterm
