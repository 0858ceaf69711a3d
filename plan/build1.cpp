#include "plan/build1.h"

#include <string>

#include "plan/page_count.h"
#include "console/operations.h"
#include "console/plan_file/plan_file_name.h"
#include "plan/plan_text.h"

namespace versewright {

std::int16_t BUILD1(console& c, plan_store& plans, std::int16_t NUMBERCHOICE) {
  CLEARSCREEN(c);
  const plan_counts counts = ask_page_counts(c, NUMBERCHOICE);

  // The whole year is laid out in memory first, so the file gets one write.
  std::string text;
  const plan_outcome outcome = format_plan(counts, text);
  plans.write(plan_file_name, text);

  // The switch to the New Testament shows on the console as one empty line.
  if (outcome.switched) write_line(c, "");
  return 0;
}

}  // namespace versewright
