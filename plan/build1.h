#pragma once
// The plan builder: asks the page counts for the chosen numbering mode on the
// console, then writes the year to the plan file.

#include <cstdint>

#include "console/console.h"
#include "console/plan_file/plan_store.h"

namespace versewright {

// NUMBERCHOICE is 1 (pages numbered straight through) or 2 (the New Testament
// starts again at page 1). Returns 0.
std::int16_t BUILD1(console& c, plan_store& plans, std::int16_t NUMBERCHOICE);

}  // namespace versewright
