#pragma once
#include <cstdint>

#include "console/console.h"

namespace versewright {

// Warns when a plan file from an earlier run is about to be overwritten.
// Returns 1 when it warned, else 0.
std::int16_t CHECKIT(console& c);

}  // namespace versewright
