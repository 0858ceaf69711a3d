#include "app/sequence.h"

#include "app/choice_user.h"
#include "console/operations.h"
#include "plan/build1.h"
#include "screens/checkit.h"
#include "screens/instructions.h"
#include "screens/time_delay_dot.h"
#include "screens/title_bar.h"

namespace versewright {

std::int16_t CHOICEMADE = 0;

void run_sequence(console& c, plan_store& plans) {
  SHOWTITLEBAR(c);
  TIMEDELAYDOT(c, 80);
  CLEARSCREEN(c);
  CHOICEMADE = CHECKIT(c, plans);
  // A warning earns the user time to save the old plan under another name.
  TIMEDELAYDOT(c, static_cast<std::int16_t>(CHOICEMADE * 170));
  CLEARSCREEN(c);
  SHOWINSTRUCTIONS(c);
  CHOICEMADE = CHOICE_USER(c, TWOPOSSIBLEANSWERS);
  BUILD1(c, plans, CHOICEMADE);
  write_line(c, "Your file is complete!  Closing Program.");
  TIMEDELAYDOT(c, 40);
}

}  // namespace versewright
