#include "realterm/vga_palette.h"

#include <array>

namespace realterm {

namespace {

// Dark colours at 0xaa, bright ones add 0x55; brown (6) is the one exception,
// its green halved.
constexpr std::array<rgb, 16> palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xaa}, {0x00, 0xaa, 0x00}, {0x00, 0xaa, 0xaa},
    {0xaa, 0x00, 0x00}, {0xaa, 0x00, 0xaa}, {0xaa, 0x55, 0x00}, {0xaa, 0xaa, 0xaa},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xff}, {0x55, 0xff, 0x55}, {0x55, 0xff, 0xff},
    {0xff, 0x55, 0x55}, {0xff, 0x55, 0xff}, {0xff, 0xff, 0x55}, {0xff, 0xff, 0xff},
}};

constexpr std::array<const char*, 16> names = {
    "black", "blue",      "green",       "cyan",       "red",       "magenta",       "brown",  "light grey",
    "grey",  "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white",
};

}  // namespace

rgb vga_rgb(int colour) { return palette.at(static_cast<std::size_t>(colour)); }

// The DAC holds 6 bits a channel; emulators widen them to 8 bits in their own
// ways (QEMU shows 0x55 as 0x57 and 0xaa as 0xa8), so only those 6 bits count.
std::optional<int> vga_number(rgb colour) {
  const auto dac = [](std::uint8_t channel) { return channel >> 2; };
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const rgb p = palette[i];
    if (dac(p.r) == dac(colour.r) && dac(p.g) == dac(colour.g) && dac(p.b) == dac(colour.b)) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string vga_name(int colour) {
  return std::string(names.at(static_cast<std::size_t>(colour))) + " (" + std::to_string(colour) + ")";
}

std::string vga_name(rgb colour) {
  const auto number = vga_number(colour);
  return number ? vga_name(*number) : hex(colour) + " (no VGA colour)";
}

}  // namespace realterm
