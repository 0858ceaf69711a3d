#pragma once
// The signal handlers that give the terminal back as the program found it:
// for every signal whose default action ends the program, and for the
// job-control stops. What they may touch, and how, is in handler_state.h.

namespace versewright {

// Remembers where the screens go (`terminal_fd`) and which terminal's settings
// to manage (`settings_fd`, -1 for none), saves those settings, and catches every
// signal whose default action ends the program (the handler puts the terminal
// back, removes the plan's temporary file if one is on its way to the disk
// (console/plan_file/posix/leftover_file.h), and dies of the same signal) and the
// job-control stops (the handler puts it back, ends a row the cursor is in the
// middle of, so the shell's job line stands on a row of its own, stops, and on
// continuing in the foreground takes the terminal again). A signal that was ignored at start
// stays ignored. Then, if the program is in the foreground, switches the
// terminal to non-canonical input without echo; signals stay on.
void install_terminal_handling(int terminal_fd, int settings_fd);

}  // namespace versewright
