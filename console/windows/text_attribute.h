#pragma once
// Colours on the Windows console. A cell's colours are one 16-bit attribute word:
// foreground in bits 0-3, background in bits 4-7, both in the PC palette the
// screens use (bit 0 blue, bit 1 green, bit 2 red, bit 3 bright).

#include <cstdint>

namespace versewright {

// Text in PC colour `color` (0-15) over the background the console had at start,
// with that background's bright bit cleared, so every colour stays readable on
// it. The rest of the start-up word (the legacy host's grid lines, underscore
// and reverse video) is not carried over.
constexpr std::uint16_t text_attribute(std::uint16_t startup, int color) {
  const unsigned background = startup & 0x70u;
  const unsigned foreground = static_cast<unsigned>(color) & 0x0Fu;
  return static_cast<std::uint16_t>(background | foreground);
}

}  // namespace versewright
