#pragma once
// The 16 colours of a VGA text screen as the Linux console sets them (the PC's
// CGA/EGA colours), numbered as a PC text attribute numbers them: bit 0 blue,
// bit 1 green, bit 2 red, bit 3 bright.

#include <optional>
#include <string>

#include "realterm/picture.h"

namespace realterm {

rgb vga_rgb(int colour);
// The colour number whose RGB this is, to the DAC's 6 bits a channel, if any.
std::optional<int> vga_number(rgb colour);
// "red (4)", "light red (12)", or the RGB for a colour off the palette.
std::string vga_name(rgb colour);
std::string vga_name(int colour);

}  // namespace realterm
