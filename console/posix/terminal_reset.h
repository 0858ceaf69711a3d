#pragma once
// Putting the terminal back as we found it: default colours and a visible cursor,
// on every way out, a fatal signal included.

namespace versewright {

// The bytes that undo everything the program may have changed on the terminal.
inline constexpr char terminal_reset_sequence[] = "\x1b[0m\x1b[?25h";

// Remembers the terminal and catches SIGINT, SIGTERM and SIGHUP: the handler writes
// the reset sequence, restores the default action and raises the signal again so
// whoever started us sees the real cause. A signal we inherited as ignored stays
// ignored (as under nohup).
void install_terminal_reset(int terminal_fd);

// Writes the reset sequence now (normal end, or a stop on error).
void reset_terminal();

}  // namespace versewright
