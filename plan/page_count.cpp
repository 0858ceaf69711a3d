#include "plan/page_count.h"

#include <cstdint>
#include <string_view>

#include "console/read_number.h"
#include "console/operations.h"

namespace versewright {

namespace {

constexpr std::int32_t largest_count = 32767;

void ask(console& c, std::string_view question) {
  write_line(c, "");
  write_line(c, question);
  c.write("> ");
}

void try_again(console& c, std::string_view why) {
  write_line(c, "");
  write_line(c, why);
  c.write("Try a correct number   > ");
}

// The answer just given came after the Old Testament's, and only the New
// Testament's is asked again; without this line the prompt alone leaves the
// user guessing which of the two counts it wants.
void try_new_testament_again(console& c) {
  write_line(c, "");
  write_line(c, "The two counts together may not exceed 32767 pages.");
  write_line(c, "Please give the number of pages in your New Testament again.");
  c.write("Try a correct number   > ");
}

// The New Testament's count comes second and needs a page of what is left of
// the 32767, so an Old Testament of all 32767 pages would leave a question that
// no answer can satisfy. It is turned away at its own question, saying why.
constexpr std::int32_t largest_old_testament = largest_count - 1;
constexpr std::string_view old_testament_too_large =
    "The Old Testament may not exceed 32766 pages: the New Testament needs one.";

// Re-asks until the answer is a count from 1 to `largest`; an answer above that
// which a count could hold is told `above_largest`. The decision is made on the
// full 32-bit answer, so 65537 is too many pages, never one page.
std::int16_t read_count(console& c, std::int32_t largest = largest_count, std::string_view above_largest = {}) {
  number_read answer = READNUMBER(c);
  while (!answer.is_number || answer.value < 1 || answer.value > largest) {
    if (answer.is_number && answer.value > largest && answer.value <= largest_count) {
      try_again(c, above_largest);
    } else if (answer.value >= 0) {
      try_again(c, "That is an invalid input.");
    } else {
      try_again(c, "*The number you gave is too small*.");
    }
    answer = READNUMBER(c);
  }
  return static_cast<std::int16_t>(answer.value);
}

}  // namespace

plan_counts ask_page_counts(console& c, std::int16_t NUMBERCHOICE) {
  if (NUMBERCHOICE != 2) {
    ask(c, "Please give the total number of pages your Bible has.");
    return single_count(read_count(c));
  }

  ask(c, "Please give the total number of pages in your Old Testament.");
  const std::int16_t NUMOT = read_count(c, largest_old_testament, old_testament_too_large);
  ask(c, "Please give the total number of pages in your New Testament.");
  std::int16_t NUMNT = read_count(c);
  // The plan counts both testaments together, so their sum has to fit a count too.
  while (std::int32_t{NUMOT} + NUMNT > largest_count) {
    try_new_testament_again(c);
    NUMNT = read_count(c);
  }
  return two_counts(NUMOT, NUMNT);
}

}  // namespace versewright
