#pragma once
// The program from the title to the closing pause, on any console.

#include <cstdint>

#include "console/console.h"
#include "console/plan_file/plan_store.h"

namespace versewright {

// First the result of CHECKIT, then the numbering mode the user chose.
extern std::int16_t CHOICEMADE;
// The instruction box offers two numbering modes.
inline constexpr std::int16_t TWOPOSSIBLEANSWERS = 2;

// Runs every screen and question in order on `c` and writes the plan to
// `plans`. Ends by returning
// normally after the closing pause, or by throwing program_stop (a failed file or
// console operation, or input that ended before a question was answered).
void run_sequence(console& c, plan_store& plans);

}  // namespace versewright
