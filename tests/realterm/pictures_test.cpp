#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "realterm/cells.h"
#include "realterm/picture.h"
#include "realterm/vga_palette.h"

namespace realterm {
namespace {

constexpr rgb black{0, 0, 0}, white{255, 255, 255}, yellow{255, 255, 0}, dark_red{0xaa, 0, 0},
    xterm_red{0xcd, 0, 0};

// Header fields go out most significant byte first, whatever the host's order: 7 becomes 00 00 00
// 07. The braces build a four-character string, so zero bytes are kept.
std::string word(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A 2 x 2 dump as an X server at depth 24 writes one: LSBFirst 32-bit pixels,
// rows padded to 12 bytes, a window name and one colour-map entry to skip.
std::string xwd_of(const rgb (&pixels)[4]) {
  const std::string name = "xterm";
  const std::uint32_t header_size = 100 + static_cast<std::uint32_t>(name.size()) + 1;
  // The 25 fields take 100 bytes, and the size in the first also counts the name and its
  // terminator: 100 + 5 + 1 = 106. A row is 12 bytes, though two pixels fill only 8.
  const std::uint32_t fields[25] = {header_size, 7, 2, 24, 2, 2, 0, 0, 32, 0, 32, 32, 12, 4,
                                    0xff0000, 0x00ff00, 0x0000ff, 8, 256, 1, 2, 2, 0, 0, 0};
  std::string bytes;
  for (const std::uint32_t field : fields) bytes += word(field);
  bytes += name + '\0';
  // The colour-map entry is filled with 0x55 rather than zeros, so a reader that fails to skip it
  // gets wrong pixels instead of plausible black ones.
  bytes += std::string(12, '\x55');
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const rgb c = pixels[y * 2 + x];
      // Blue comes first because the masks put it in the lowest byte of a little-endian pixel.
      bytes += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\0'};
    }
    bytes += std::string(4, '\0');
  }
  return bytes;
}

TEST(pictures, an_xwd_dump_reads_as_its_pixels_in_order) {
  const picture p = parse_xwd(xwd_of({white, black, dark_red, yellow}));
  ASSERT_EQ(p.width, 2);
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(p.at(0, 0), white);
  EXPECT_EQ(p.at(1, 0), black);
  EXPECT_EQ(p.at(0, 1), dark_red);
  EXPECT_EQ(p.at(1, 1), yellow);
}

TEST(pictures, a_cut_or_foreign_dump_is_refused) {
  const std::string whole = xwd_of({white, black, dark_red, yellow});
  EXPECT_THROW(parse_xwd(whole.substr(0, whole.size() - 1)), std::runtime_error);
  EXPECT_THROW(parse_xwd(whole.substr(0, 60)), std::runtime_error);
  std::string xy_pixmap = whole;
  // Byte 11 is the low byte of the third header field, the pixmap format: 2 is ZPixmap, 1 is
  // XYPixmap.
  xy_pixmap[11] = 1;
  EXPECT_THROW(parse_xwd(xy_pixmap), std::runtime_error);
}

TEST(pictures, a_ppm_reads_past_its_comment) {
  // The explicit length 6 keeps the zero bytes, where a plain literal would end at the first.
  const picture p = parse_ppm("P6\n# QEMU\n2 1\n255\n" + std::string("\xaa\0\0\xff\xff\x55", 6));
  ASSERT_EQ(p.width, 2);
  EXPECT_EQ(p.at(0, 0), dark_red);
  EXPECT_EQ(p.at(1, 0), (rgb{255, 255, 0x55}));
  EXPECT_THROW(parse_ppm("P6\n2 1\n255\n\xaa"), std::runtime_error);
  EXPECT_THROW(parse_ppm("P3\n1 1\n255\n0 0 0\n"), std::runtime_error);
}

TEST(cells, the_grid_is_found_inside_its_border) {
  struct fit {
    int width, height, cols, rows, border, cell_width, cell_height;
  };
  // The border counts on both sides: 484 = 80 * 6 + 2 * 2 and 316 = 24 * 13 + 2 * 2. The pictures
  // have no pixels, so the grid must come from the sizes alone.
  for (const fit f : {fit{484, 316, 80, 24, 2, 6, 13}, fit{720, 400, 80, 25, 0, 9, 16}, fit{640, 400, 80, 25, 0, 8, 16}}) {
    picture p;
    p.width = f.width;
    p.height = f.height;
    const auto grid = grid_filling(p, f.cols, f.rows);
    ASSERT_TRUE(grid) << f.width << " x " << f.height;
    EXPECT_EQ(grid->left, f.border);
    EXPECT_EQ(grid->top, f.border);
    EXPECT_EQ(grid->cell_width, f.cell_width);
    EXPECT_EQ(grid->cell_height, f.cell_height);
  }
  // A width that fits is not enough: the rows must fit with the same border.
  for (const auto& [width, height] : {std::pair{485, 316}, std::pair{484, 317}, std::pair{720, 401}}) {
    picture odd;
    odd.width = width;
    odd.height = height;
    EXPECT_FALSE(grid_filling(odd, 80, width == 720 ? 25 : 24)) << width << " x " << height;
  }
}

// One 3 x 3 cell with `ink` on two pixels of a `paper` background.
picture cell_of(rgb ink, rgb paper) {
  picture p;
  p.width = 3;
  p.height = 3;
  p.pixels.assign(9, paper);
  // Pixels 4 and 7 are the middle column's lower two. Seven of nine stay paper, which keeps it the
  // commonest colour.
  p.pixels[4] = ink;
  p.pixels[7] = ink;
  return p;
}

TEST(cells, ink_stands_out_only_where_it_differs_from_the_paper) {
  const cell_grid one{0, 0, 3, 3, 1, 1};
  const cell_look white_on_white = look_of(cell_of(white, white), one, 0, 0);
  EXPECT_EQ(white_on_white.ink_pixels, 0);
  EXPECT_DOUBLE_EQ(white_on_white.contrast, 1);

  const cell_look white_on_black = look_of(cell_of(white, black), one, 0, 0);
  EXPECT_EQ(white_on_black.background, black);
  EXPECT_EQ(white_on_black.ink, white);
  EXPECT_EQ(white_on_black.ink_pixels, 2);
  // 21 is the greatest WCAG contrast: (1 + 0.05) / (0 + 0.05).
  EXPECT_NEAR(white_on_black.contrast, 21, 1e-9);

  EXPECT_LT(look_of(cell_of(yellow, white), one, 0, 0).contrast, 1.1);
  // xterm's dark red on black, the darkest ink the program draws there.
  EXPECT_GT(look_of(cell_of(xterm_red, black), one, 0, 0).contrast, 3);
}

TEST(cells, a_cursor_shows_by_the_pixels_that_stand_out_from_the_paper_beside_it) {
  // Two 3 x 3 cells side by side; the first has two white pixels in its middle column.
  picture two;
  two.width = 6;
  two.height = 3;
  two.pixels.assign(18, black);
  two.pixels[7] = two.pixels[13] = white;
  const cell_grid cells{0, 0, 3, 3, 2, 1};
  EXPECT_EQ(pixels_standing_out(two, cells, 0, 0, black, 3), 2);
  EXPECT_EQ(pixels_standing_out(two, cells, 0, 1, black, 3), 0);
  // A cursor drawn in black on black: nothing of it shows.
  two.pixels[7] = two.pixels[13] = black;
  EXPECT_EQ(pixels_standing_out(two, cells, 0, 0, black, 3), 0);
}

TEST(vga_palette, colours_are_known_to_the_dacs_six_bits) {
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(vga_number(vga_rgb(colour)), colour);
  // As QEMU widens the Linux console's DAC entries: 0x55 -> 0x57, 0xaa -> 0xa8.
  EXPECT_EQ(vga_number({0xa8, 0x00, 0x00}), 4);
  // Dropping the low two bits makes both widenings equal: 0x57 and 0x55 give 0x15. 0xcd gives
  // 0x33, which no palette channel has.
  EXPECT_EQ(vga_number({0xff, 0x57, 0x57}), 12);
  EXPECT_EQ(vga_number({0x57, 0x57, 0xff}), 9);
  EXPECT_EQ(vga_number({0xcd, 0x00, 0x00}), std::nullopt);  // xterm's red is no VGA colour
  EXPECT_EQ(vga_name(rgb{0xff, 0x57, 0x57}), "light red (12)");
  EXPECT_EQ(vga_name(rgb{0xcd, 0x00, 0x00}), "#cd0000 (no VGA colour)");
}

}  // namespace
}  // namespace realterm
