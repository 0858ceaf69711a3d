#pragma once
#include <cstdint>

#include "console/console.h"

namespace versewright {

// The 16-line start banner: "Orv's", VERSE and WRIGHT in block letters, the credit.
std::int16_t SHOWTITLEBAR(console& c);

}  // namespace versewright
