#include "screens/checkit.h"

#include "console/operations.h"
#include "console/plan_file/plan_file_name.h"

namespace versewright {

std::int16_t CHECKIT(console& c, plan_store& plans) {
  // A plan that is sure to be refused stops the program here, with the report
  // the write would give, before a warning promises to overwrite it and before
  // any question is asked.
  plans.check_writable(plan_file_name);
  // Only whether the old plan can be opened matters: the open is closed again at
  // once and its contents are never read. Anything that cannot be opened for
  // reading (missing, a directory, no read access) is treated as no old plan.
  // VEWVARIABLE first holds the open's status, 0 when it opened, then the result.
  std::int16_t VEWVARIABLE = plans.readable(plan_file_name) ? 0 : 1;
  if (VEWVARIABLE != 0) {
    VEWVARIABLE = 0;
  } else {
    VEWVARIABLE = 1;
    // No colour is set: the pause before this left white, and the warning uses it.
    write_line(c, "");
    write_line(c, "Warning: The program has detected that you already have a file");
    write_line(c, "         named, Reading_Schedule.txt! If you wish to save this");
    write_line(c, "         with another name, you should do so now, otherwise it");
    write_line(c, "         will be overwritten!");
    write_line(c, "");
  }
  return VEWVARIABLE;
}

}  // namespace versewright
