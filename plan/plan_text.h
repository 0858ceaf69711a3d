#pragma once
// The yearly plan as pure arithmetic and layout: counts in, file text out.
// Nothing here touches a terminal or a disk.

#include <cstdint>
#include <string>

namespace versewright {

// The counts the page questions settle on.
struct plan_counts {
  std::int16_t CHOICE1 = 0;  // total pages to plan
  std::int16_t NUMOT = 0;    // Old Testament pages (two-count mode only)
  std::int16_t NUMNT = 0;    // New Testament pages (two-count mode only)
  std::int16_t NUMOT2 = 0;   // copy of NUMOT kept for the note
  std::int16_t SWITCH = 0;   // 1 while the switch to the New Testament is pending
};

// One straight page count, 1..32767.
plan_counts single_count(std::int16_t total);
// Old and New Testament counted separately; both at least 1, sum at most 32767.
plan_counts two_counts(std::int16_t old_testament, std::int16_t new_testament);

struct plan_outcome {
  bool switched = false;  // the New Testament started on some day of the year
};

// Builds the whole file text into `text` (replacing what it held, keeping its
// capacity, so a caller can reuse one buffer).
plan_outcome write_plan(const plan_counts& counts, std::string& text);

// Convenience for callers that want a fresh string.
std::string plan_text(const plan_counts& counts);

}  // namespace versewright
