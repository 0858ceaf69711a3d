/*
 * Prints the question and reads numbers until one lies between 1 and the given limit, answering
 * each miss with a message for its kind. Input that ends must stop inside READNUMBER, since the
 * loop leaves only on a valid answer.
 */
#include "app/choice_user.h"

#include "console/read_number.h"
#include "console/operations.h"

namespace versewright {

std::int16_t CHOICE_USER(console& c, std::int16_t READ_NUMBER_OF_ANSWERS) {
  write_line(c, "");
  write_line(c, "");
  write_line(c, "Please enter your choice.");
  c.write("> ");

  // Judged on the full 32-bit answer: 65538 is too large, not a disguised 2.
  number_read CHOICE = READNUMBER(c);
  while (!CHOICE.is_number || CHOICE.value > READ_NUMBER_OF_ANSWERS || CHOICE.value < 1) {
    write_line(c, "");
    if (CHOICE.value == 0) {
      write_line(c, "That is an invalid input.");
      c.write("Try a correct number   > ");
    } else if (CHOICE.value > READ_NUMBER_OF_ANSWERS) {
      write_line(c, "*The number you have picked is too large!*");
      c.write("Be reasonable, pick one of the answers displayed  > ");
    } else {
      write_line(c, "*The number you gave is too small*.");
      c.write("Try a correct number   > ");
    }
    CHOICE = READNUMBER(c);
  }
  // The loop has bounded the value by a 16-bit limit, so the cast loses nothing.
  return static_cast<std::int16_t>(CHOICE.value);
}

}  // namespace versewright
