#pragma once
#include <cstdint>

#include "console/console.h"

namespace versewright {

// The boxed explanation and the two numbering modes offered.
std::int16_t SHOWINSTRUCTIONS(console& c);

}  // namespace versewright
