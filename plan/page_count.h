#pragma once
// The page-count questions.

#include <cstdint>

#include "console/console.h"
#include "plan/plan_text.h"

namespace versewright {

// Asks what the numbering mode needs and re-asks until every answer is a count a
// plan can hold: 1..32767 each, and in mode 2 at most 32767 together (so the Old
// Testament at most 32766, leaving the New Testament its one page).
plan_counts ask_page_counts(console& c, std::int16_t NUMBERCHOICE);

}  // namespace versewright
