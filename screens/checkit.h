#pragma once
#include <cstdint>

#include "console/console.h"
#include "console/plan_file/plan_store.h"

namespace versewright {

// Warns on `c` when a plan file from an earlier run is in `plans`, about to be
// overwritten. Returns 1 when it warned, else 0. Stops the program first, as
// the plan's write would, where that write is sure to be refused.
std::int16_t CHECKIT(console& c, plan_store& plans);

}  // namespace versewright
