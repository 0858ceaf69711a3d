#pragma once
// The yearly plan as pure arithmetic and layout: counts in, file text out.
// Nothing here touches a terminal or a disk.

#include <cstddef>
#include <cstdint>
#include <string>

namespace versewright {

// What the page-count questions settled on: one straight total, or the two
// testaments' counts (then CHOICE1 is their sum).
struct plan_counts {
  std::int16_t CHOICE1 = 0;  // total pages to plan
  std::int16_t NUMOT = 0;    // Old Testament pages; 0 when the pages run straight through
  std::int16_t NUMNT = 0;    // New Testament pages; 0 when the pages run straight through

  bool two_testaments() const { return NUMNT > 0; }
};

// One straight page count, 1..32767.
plan_counts single_count(std::int16_t total);
// Old and New Testament counted separately; both at least 1, sum at most 32767.
plan_counts two_counts(std::int16_t old_testament, std::int16_t new_testament);

struct plan_outcome {
  bool switched = false;  // the New Testament started on some day of the year
};

// Lays out the whole year as the plan file's text into `text`, replacing what it
// held but keeping its capacity, so a caller can reuse one buffer.
plan_outcome format_plan(const plan_counts& counts, std::string& text);

// The same into a fresh string.
std::string plan_text(const plan_counts& counts);

// No year's text is longer than this (worked out from the layout in plan_text.cpp).
extern const std::size_t max_plan_bytes;

}  // namespace versewright
