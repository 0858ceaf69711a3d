#pragma once
// Giving the terminal back as we found it, on every way out and every stop:
// its settings (the program runs it without canonical input and echo), default
// colours and a visible cursor, and the shell's prompt on a fresh line.
//
// The state lives in this one place so that the signal handlers can reach it.
// What they do is kept small and every call in it is one POSIX lists as safe
// inside a handler: they write fixed strings to a descriptor that is still open
// (made non-blocking with fcntl for the moment, and waited on with poll against
// clock_gettime, so a terminal that takes nothing cannot hold them), look at the
// foreground (tcgetpgrp, getpgrp), read and set the terminal's settings
// (tcgetattr, tcsetattr, tcflush) with a copy saved beforehand, unlink the
// plan's temporary file, set handlers and the signal mask (sigaction,
// sigprocmask), and raise the signal again; the rest is plain and atomic
// variables.
//
// The terminal's settings are the shell's whenever the program is not in the
// terminal's foreground process group: then the stop, continue and exit paths
// leave them alone, and the program takes them again when it next reads keys
// in the foreground. What the screen showed is drawn again by the console
// (posix_console), told by take_screen_lost().

#include <chrono>
#include <csignal>

namespace versewright {

// The bytes that undo what the program changes on the screen.
inline constexpr char terminal_reset_sequence[] = "\x1b[0m\x1b[?25h";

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
void install_terminal_reset(int terminal_fd, int settings_fd);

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

// Total time spent stopped so far, measured on the monotonic clock.
std::chrono::nanoseconds time_stopped() noexcept;

// True once after each continue in the foreground, each change of the
// terminal's size, and the first look in the foreground after a continue in
// the background: the screen may hold anything now.
bool take_screen_lost() noexcept;

// Whether the program's process group is the foreground group of the terminal
// `fd`. A terminal that is not the program's controlling terminal has no
// foreground for it to lose, and counts as held.
bool holds_foreground(int fd) noexcept;

// Stops the program's process group by SIGTTOU, as the terminal does to a
// writer in the background under `stty tostop`, until it is continued in the
// foreground of the terminal `fd`: true then (the screen is noted as lost).
// False, at once, when the program cannot be stopped: SIGTTOU ignored or held
// back from the start, or an orphaned process group, whose stops the system
// drops since no shell is left to continue it.
bool stop_until_foreground(int fd) noexcept;

// The look before every wait for keys or answers: takes the terminal again as
// take_terminal_again does, then holds back the stop, continue and resize
// signals and takes the lost screen's notice. True when the screen was lost:
// the signals are let in again then. Otherwise they stay held, `previous` is
// the mask to wait with (ppoll), so none falls between the look and the wait,
// and to set again after it.
bool hold_notices_unless_screen_lost(sigset_t& previous) noexcept;

// Waits until `fd` has something to read (or its end, or an error), or the
// screen is lost: false for that, with the notice taken. A stop, continue or
// resize just before the wait still ends it. Takes the terminal again as
// take_terminal_again does, each time it looks.
bool wait_for_input(int fd) noexcept;

// Before reading keys or waiting for answers: when the program is in the
// foreground and a continue in the background left the terminal with the
// shell's settings, takes them again.
void take_terminal_again() noexcept;

}  // namespace versewright
