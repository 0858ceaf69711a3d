#pragma once
// The plan builder: asks the page counts for the chosen numbering mode, then
// writes the year to the plan file.

#include <cstdint>

#include "console/console.h"

namespace versewright {

// NUMBERCHOICE is 1 (pages numbered straight through) or 2 (the New Testament
// starts again at page 1). Returns 0.
std::int16_t BUILD1(console& c, std::int16_t NUMBERCHOICE);

}  // namespace versewright
