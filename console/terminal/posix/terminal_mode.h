#pragma once
// The terminal's mode, kept and given back: the settings the program reads keys
// with (no canonical input, no echo), the settings it found, and the reset that
// gives back default colours, a visible cursor and the shell's prompt on a
// fresh line, on every way out and every stop.
//
// The settings are the shell's whenever the program is not in the terminal's
// foreground process group: then the stop, continue and exit paths leave them
// alone, and the program takes them again when it next reads keys in the
// foreground.

namespace versewright {

// The bytes that undo what the program changes on the screen.
inline constexpr char terminal_reset_sequence[] = "\x1b[0m\x1b[?25h";

// Keys typed that the program has not read, when the terminal is given back.
enum class type_ahead {
  kept,     // a stop: they were typed before it, and may be meant for the shell
  dropped,  // the normal end: typed into the closing pause, they would run as a command
};

// Puts the terminal back now: the reset sequence, and the saved settings when in
// the foreground. After this, a stop and continue no longer takes the terminal
// again.
void reset_terminal(type_ahead keys) noexcept;

// The screen descriptor is about to be closed: handlers must not write to it.
void forget_terminal() noexcept;

// Kept up to date by the console so the handlers know whether the cursor is at
// the start of a line (else a fatal signal ends the line first).
void note_line_start(bool at_line_start) noexcept;

// ==== For the handlers and the job control (async-signal-safe) ====

// Remembers where the screens go and which terminal's settings to manage
// (`settings_fd`, -1 for none), and saves those settings. Before the handlers
// are installed.
void keep_terminal(int terminal_fd, int settings_fd) noexcept;

// When in the foreground, switches the terminal to the program's settings,
// saving what it has now first unless they are on already; in the background
// notes them as stale, to be taken when the program holds the foreground again.
void take_mode() noexcept;

// The reset sequence (after a line end when `end_line` and the cursor is in
// the middle of a row, in the foreground only), then, in the foreground, the
// saved settings, dropping the keys not read when `keys` says so.
void put_back(bool end_line, type_ahead keys) noexcept;

}  // namespace versewright
