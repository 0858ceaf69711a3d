#pragma once
// The numbered question under the instruction box.

#include <cstdint>

#include "console/console.h"

namespace versewright {

// Asks until the answer is a number from 1 to READ_NUMBER_OF_ANSWERS.
std::int16_t CHOICE_USER(console& c, std::int16_t READ_NUMBER_OF_ANSWERS);

}  // namespace versewright
