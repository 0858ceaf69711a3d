#pragma once
// The signal handlers that give the terminal back as the program found it:
// for every signal whose default action ends the program, and for the
// job-control stops. What they may touch, and how, is in terminal_state.h.

namespace versewright {

// Keeps the terminal (terminal_state::keep: where the screens go, `terminal_fd`, and
// whose settings to manage, `settings_fd`, -1 for none), then catches every
// signal whose default action ends the program (the handler gives the terminal
// back, runs the clean-ups registered with it (console/exit_cleanups.h: a
// plan's temporary file on its way to the disk), and dies of the same signal), the
// job-control stops (the handler gives it back, with a fresh row for the
// shell's job line, stops, and once continued notes for the flow that the
// screen is lost), continue and resize (noted the same way). Giving back is
// done in the foreground only. A signal that was ignored at start stays
// ignored; every one caught is let in, whatever mask the parent handed over.
// The program's settings go on at the flow's first look (job_control.h).
void install_terminal_handling(int terminal_fd, int settings_fd);

}  // namespace versewright
