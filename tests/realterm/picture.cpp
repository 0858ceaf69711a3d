/*
 * Decodes xwd and binary PPM images, already in memory, into one row-by-row list of 8-bit RGB
 * pixels. Each parser checks its header first, then that the bytes reach the last pixel, and only
 * after that reads pixels without further length checks. The xwd path also derives each channel's
 * place from the header's masks before it can extract colours. Input that is refused throws
 * std::runtime_error, so a caller never gets a partial picture.
 */
#include "realterm/picture.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace realterm {

namespace {

// The caller makes sure four bytes follow offset. The cast keeps a char of 0x80 or more from being
// sign-extended over the higher bytes.
std::uint32_t big_endian_word(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

// The lowest set bit's position and the width of a channel mask (0xff0000 -> 16, 8).
struct channel {
  int shift = 0;
  int bits = 0;
};

channel channel_of(std::uint32_t mask) {
  // A zero mask has no set bit to stop the first loop below.
  if (mask == 0) throw std::runtime_error("xwd: a colour mask is empty");
  channel c;
  while ((mask & 1) == 0) {
    mask >>= 1;
    ++c.shift;
  }
  while ((mask & 1) != 0) {
    mask >>= 1;
    ++c.bits;
  }
  return c;
}

// Wider channels lose their low bits (10-bit 1023 becomes 255); narrower ones are stretched so
// that their maximum is still 255 (5-bit 16 becomes 16 * 255 / 31 = 131).
std::uint8_t eight_bits(std::uint32_t value, channel c) {
  const std::uint32_t raw = value >> c.shift & ((1u << c.bits) - 1);
  if (c.bits >= 8) return static_cast<std::uint8_t>(raw >> (c.bits - 8));
  return static_cast<std::uint8_t>(raw * 255 / ((1u << c.bits) - 1));
}

}  // namespace

std::string hex(rgb colour) {
  // Room for "#", six digits and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text;
}

// ==== xwd: a header of 25 big-endian words, the window's name, the colour map,
// then the pixels. Only what an X server at depth 24 writes is accepted: a
// ZPixmap of 32-bit (or 24-bit) pixels with TrueColor masks.

picture parse_xwd(std::string_view bytes) {
  constexpr std::size_t words = 25;
  if (bytes.size() < words * 4) throw std::runtime_error("xwd: shorter than its header");
  std::array<std::uint32_t, words> h{};
  for (std::size_t i = 0; i < words; ++i) h[i] = big_endian_word(bytes, i * 4);
  const std::uint32_t header_size = h[0], version = h[1], format = h[2];
  const std::uint32_t width = h[4], height = h[5], byte_order = h[7];
  const std::uint32_t bits_per_pixel = h[11], bytes_per_line = h[12];
  const std::uint32_t red_mask = h[14], green_mask = h[15], blue_mask = h[16], colours = h[19];
  if (version != 7) throw std::runtime_error("xwd: not version 7");
  if (format != 2) throw std::runtime_error("xwd: not a ZPixmap");
  if (bits_per_pixel != 32 && bits_per_pixel != 24) throw std::runtime_error("xwd: not 24 or 32 bits a pixel");
  if (width == 0 || height == 0 || width > 16384 || height > 16384) throw std::runtime_error("xwd: no sensible size");
  const std::size_t pixel_bytes = bits_per_pixel / 8;
  if (bytes_per_line < width * pixel_bytes) throw std::runtime_error("xwd: rows shorter than the width");
  // header_size includes the window's name, and a colour map entry takes 12 bytes: 107 and 256
  // colours put the pixels at 3179.
  const std::size_t data = std::size_t{header_size} + std::size_t{colours} * 12;
  if (bytes.size() < data + std::size_t{bytes_per_line} * height) throw std::runtime_error("xwd: pixels cut short");

  const channel red = channel_of(red_mask), green = channel_of(green_mask), blue = channel_of(blue_mask);
  picture p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.pixels.reserve(std::size_t{width} * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Rows are bytes_per_line apart, which may exceed the pixels' own bytes when rows are
      // padded.
      const std::size_t at = data + y * bytes_per_line + x * pixel_bytes;
      std::uint32_t value = 0;
      // Builds the value from its highest byte down: with byte_order 0, the bytes 33 22 11 00
      // (hex) give 0x00112233, so a red mask of 0xff0000 picks 0x11.
      for (std::size_t i = 0; i < pixel_bytes; ++i) {
        // byte_order 0 is LSBFirst: the first byte is the lowest.
        const std::size_t from = byte_order == 0 ? pixel_bytes - 1 - i : i;
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + from]);
      }
      p.pixels.push_back({eight_bits(value, red), eight_bits(value, green), eight_bits(value, blue)});
    }
  }
  return p;
}

// ==== PPM (P6): "P6", width, height, maximum value, each separated by white
// space (comments allowed), one more white-space byte, then RGB triples.

picture parse_ppm(std::string_view bytes) {
  std::size_t at = 0;
  const auto skip_space = [&] {
    while (at < bytes.size()) {
      // The newline ending a comment is left for the next turn, which skips it as white space.
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r') {
        ++at;
      } else {
        break;
      }
    }
  };
  // The bound on value prevents overflow: a longer run of digits stops at 100000 or more, which
  // the checks on size and maximum refuse.
  const auto number = [&] {
    skip_space();
    long value = 0;
    const std::size_t start = at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && value < 100000) value = value * 10 + (bytes[at++] - '0');
    if (at == start) throw std::runtime_error("ppm: a header number is missing");
    return value;
  };
  if (bytes.substr(0, 2) != "P6") throw std::runtime_error("ppm: not a binary PPM (P6)");
  at = 2;
  // The initialisers run from left to right, matching the order in the header.
  const long width = number(), height = number(), maximum = number();
  if (maximum != 255) throw std::runtime_error("ppm: not 8 bits a channel");
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) throw std::runtime_error("ppm: no sensible size");
  // skip_space would not do here, since a first pixel byte of 0x20 or 0x23 would be taken for a
  // space or a comment.
  ++at;  // the one white-space byte before the pixels
  // At most 16384 * 16384 = 268435456, which fits even a 32-bit long.
  const std::size_t count = static_cast<std::size_t>(width * height);
  if (bytes.size() < at + count * 3) throw std::runtime_error("ppm: pixels cut short");
  picture p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.pixels.reserve(count);
  for (std::size_t i = 0; i < count; ++i, at += 3) {
    p.pixels.push_back({static_cast<std::uint8_t>(bytes[at]), static_cast<std::uint8_t>(bytes[at + 1]),
                        static_cast<std::uint8_t>(bytes[at + 2])});
  }
  return p;
}

// Binary mode keeps line-end translation from altering pixel bytes. An empty file gives an empty
// string, which both parsers refuse.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace realterm
