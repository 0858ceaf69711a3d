#pragma once
// Giving the terminal back as the program found it: the reset that gives back
// its own colours and a visible cursor, the rows from the cursor on in its own
// background once the program has painted, a fresh row for the shell, and the
// saved settings. The one way, for every way out and every stop.
//
// Whenever the program is not in the terminal's foreground process group the
// terminal is the shell's, settings and screen: nothing here touches it then.

#include "console/terminal/posix/terminal_state.h"

namespace versewright {

// Gives the terminal back, in the foreground only.
//  - For now (a handler's, at a stop or a fatal signal; async-signal-safe):
//    written bounded in time, with a line end first when the cursor is in the
//    middle of a row, for the shell's job line or prompt; the program takes
//    the terminal again at its next look.
//  - For good (the flow's, at its end): written however long the terminal
//    takes, no line end (the console ends the line after it); never taken
//    again, and in the background marked so without a change.
// Keys typed and not read are dropped when `keys` says so.
void give_back(type_ahead keys, bool for_good) noexcept;

}  // namespace versewright
