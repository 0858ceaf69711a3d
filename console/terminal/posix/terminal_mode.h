#pragma once
// The terminal's mode, kept and given back: the settings the program reads keys
// with (no canonical input, no echo), the settings it found, and the reset that
// gives back default colours and a visible cursor, with the shell's prompt on a
// fresh line, on every way out and every stop.
//
// Whenever the program is not in the terminal's foreground process group the
// terminal is the shell's, settings and screen: nothing here touches it then.

namespace versewright {

// The bytes that undo what the program changes on the screen: the terminal's
// own colours, a visible cursor, and the cursor in the terminal's own colour
// again (OSC 112).
inline constexpr char terminal_reset_sequence[] = "\x1b[0m\x1b[?25h\x1b]112\x1b\\";

// Keys typed that the program has not read, when the terminal is given back.
enum class type_ahead {
  kept,     // a stop: they were typed before it, and may be meant for the shell
  dropped,  // the normal end: typed into the closing pause, they would run as a command
};

// Remembers where the screens go (`terminal_fd`) and which terminal's settings
// to manage (`settings_fd`, -1 for none), saves those settings, and opens the
// handlers' own descriptor on the terminal. Before the handlers are installed.
void keep_terminal(int terminal_fd, int settings_fd);

// Gives the terminal back for good, when the program holds the foreground:
// the reset sequence, and the saved settings. After this, a stop and continue
// no longer takes the terminal again.
void give_back_for_good(type_ahead keys) noexcept;

// The screen descriptor is about to be closed: the handlers write nothing more,
// and their own descriptor is closed.
void forget_terminal() noexcept;

// Kept up to date by the console so the handlers know whether the cursor is at
// the start of a line (else a fatal signal ends the line first).
void note_line_start(bool at_line_start) noexcept;

// ==== For the look before a read or a draw (job_control.cpp) ====

// Switches the terminal to the program's settings, saving what it has now
// first unless they are on already. Called in the foreground; a change the
// terminal refuses from the background (the program lost the foreground
// meanwhile) stops the program by SIGTTOU until it holds it again.
void take_mode() noexcept;

// ==== For the handlers, and the normal end (async-signal-safe) ====

// Gives the terminal back for now (a stop or a fatal signal; the flow takes it
// again at its next look unless it was given back for good), in the
// foreground only: the reset sequence (after a line end when `end_line` and
// the cursor is in the middle of a row), then the saved settings, dropping the
// keys not read when `keys` says so. An interrupted change is made again; the
// settings count as given back once it is made.
void give_back(bool end_line, type_ahead keys) noexcept;

}  // namespace versewright
