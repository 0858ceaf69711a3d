#pragma once
// The fixed screens as the tests expect to see them, line by line, written out
// once for the unit tests and the end-to-end runs and stated here on their own,
// not taken from the program.

#include <string>
#include <vector>

namespace screen_texts {

// The old-plan warning, with the empty line before and after it.
inline const std::vector<std::string> old_plan_warning = {
    "",
    "Warning: The program has detected that you already have a file",
    "         named, Reading_Schedule.txt! If you wish to save this",
    "         with another name, you should do so now, otherwise it",
    "         will be overwritten!",
    "",
};

// The instruction box, border to border: 11 lines of 76 columns.
inline const std::vector<std::string> instruction_box = {
    "****************************************************************************",
    "* This program can create a Bible reading study plan. It will save your    *",
    "* plan in the file called, Reading_Schedule.txt. From there it may be      *",
    "* pasted into your favorite document viewer.                               *",
    "* Before any of this is done, please tell whether your Bible has           *",
    "* continual counting of pages or restarts counting page numbers in the New *",
    "* Testament.                                                               *",
    "*                                                                          *",
    "* 1) Page numbers continue from the Old Testament into the New Testament.  *",
    "* 2) Page numbers start over in the New Testament.                         *",
    "****************************************************************************",
};

}  // namespace screen_texts
