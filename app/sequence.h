#pragma once
// The program from the title to the closing pause, on any console.

#include <cstdint>

#include "console/console.h"

namespace versewright {

// First the result of CHECKIT, then the numbering mode the user chose.
extern std::int16_t CHOICEMADE;
// The instruction box offers two numbering modes.
inline constexpr std::int16_t TWOPOSSIBLEANSWERS = 2;

// Runs every screen and question in order and writes the plan. Ends by returning
// normally after the closing pause, or by throwing program_stop (a failed file or
// console operation, or input that ended before a question was answered).
void run_sequence(console& c);

}  // namespace versewright
