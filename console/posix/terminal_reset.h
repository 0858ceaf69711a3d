#pragma once
// Giving the terminal back as we found it, on every way out and every stop:
// its settings (the program runs it without canonical input and echo), default
// colours and a visible cursor, and the shell's prompt on a fresh line.
//
// The state lives in this one place so that the signal handlers can reach it.
// They only write a fixed string to a descriptor that is still open and call
// tcsetattr with settings saved beforehand, both safe inside a handler.

#include <chrono>
#include <string_view>

namespace versewright {

// The bytes that undo what the program changes on the screen.
inline constexpr char terminal_reset_sequence[] = "\x1b[0m\x1b[?25h";

// Remembers where the screens go (`screen_fd`) and which terminal's settings to
// manage (`mode_fd`, -1 for none), saves those settings, and catches every
// signal whose default action ends the program (the handler puts the terminal
// back, removes the plan's temporary file if one is on its way to the disk
// (console/posix/leftover_file.h), and dies of the same signal) and the
// job-control stops (the handler puts it back, stops, and on continuing takes
// the terminal again). A signal that was ignored at start stays ignored. Then,
// if the program is in the foreground, switches the terminal to non-canonical
// input without echo; signals stay on.
void install_terminal_reset(int screen_fd, int mode_fd);

// Puts the terminal back now: the reset sequence and the saved settings. After
// this, a stop and continue no longer takes the terminal again.
void reset_terminal() noexcept;

// The screen descriptor is about to be closed: handlers must not write to it.
void forget_terminal() noexcept;

// Kept up to date by the console so the handlers know what to write:
// whether the cursor is at the start of a line (else a stop ends the line first),
// and the escapes that bring back the colour and cursor in force.
void note_line_start(bool at_line_start) noexcept;
void note_screen_state(std::string_view escapes) noexcept;

// Total time spent stopped so far, measured on the monotonic clock.
std::chrono::nanoseconds time_stopped() noexcept;

// True once after each time the program was continued after a stop.
bool take_resumed() noexcept;
// True once after each change of the terminal's size.
bool take_resized() noexcept;

}  // namespace versewright
