#pragma once
#include <cstdint>

#include "console/console.h"

namespace versewright {

// A pause of NUM1 ticks of 75 ms that shows its progress as coloured dots.
void TIMEDELAYDOT(console& c, std::int16_t NUM1);

}  // namespace versewright
