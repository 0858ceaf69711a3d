#pragma once
// Colours on the Windows console. A cell's colours are one 16-bit attribute word:
// foreground in bits 0-3, background in bits 4-7, both in the PC palette the
// screens use (bit 0 blue, bit 1 green, bit 2 red, bit 3 bright).
//
// Every text goes on black, whatever background the console started with: the
// screens' colours are chosen for black, and on a light console (black on white,
// 0xF0) the white text, the bright borders and the yellow dots all but vanish.
// The console's own word comes back on the way out (console_restore.h).

#include <cstdint>

namespace versewright {

// Text in PC colour `color` (0-15) on black. Nothing of the start-up word is
// carried over: not its background, nor the legacy host's grid lines,
// underscore and reverse video.
constexpr std::uint16_t text_attribute(int color) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(color) & 0x0Fu);
}

// What a clear fills the screen with, from the console's current word: its
// foreground on black. Before the first colour the current word is the
// console's own, whose light background or reverse video would show in the
// spaces.
constexpr std::uint16_t clear_attribute(std::uint16_t current) {
  return static_cast<std::uint16_t>(current & 0x0Fu);
}

}  // namespace versewright
