#pragma once
// Screenshots as the real-terminal checks read them: an X window dump (xwd, the
// format X11's own screenshot tool writes) or a PPM (what QEMU's monitor writes
// for `screendump`), both turned into plain rows of RGB pixels.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace realterm {

struct rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const rgb&) const = default;
};

// "#rrggbb", for messages.
std::string hex(rgb colour);

struct picture {
  int width = 0;
  int height = 0;
  std::vector<rgb> pixels;  // row by row, top left first

  rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Both throw std::runtime_error naming what is wrong with the file.
picture parse_xwd(std::string_view bytes);
picture parse_ppm(std::string_view bytes);
// Reads the whole file; throws when it cannot.
std::string read_file(const std::string& path);

}  // namespace realterm
