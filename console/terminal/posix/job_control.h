#pragma once
// The program among the shell's jobs: whether it holds the terminal's
// foreground, stopping itself until it does, the notice that the screen was
// lost (a stop, a continue, a resize), the clock of the time spent stopped, and
// the wait for input that such a notice ends. What the screen showed is drawn
// again by the console (posix_console), told by take_screen_lost().

#include <chrono>
#include <optional>

#include "console/posix/signals_held.h"

namespace versewright {

// Whether the program's process group is the foreground group of the terminal
// `fd`. A terminal that is not the program's controlling terminal has no
// foreground for it to lose, and counts as held. Async-signal-safe.
bool holds_foreground(int fd) noexcept;

// Stops the program's process group by SIGTTOU, as the terminal does to a
// writer in the background under `stty tostop`, until it is continued in the
// foreground of the terminal `fd`: true then (the screen is noted as lost).
// False, at once, when the program cannot be stopped: SIGTTOU ignored or held
// back from the start, or an orphaned process group, whose stops the system
// drops since no shell is left to continue it.
bool stop_until_foreground(int fd) noexcept;

// Total time spent stopped so far, measured on the monotonic clock.
std::chrono::nanoseconds time_stopped() noexcept;

// True once after each continue in the foreground, each change of the
// terminal's size, and the first look in the foreground after a continue in
// the background: the screen may hold anything now.
bool take_screen_lost() noexcept;

// The look before every wait for keys or answers: takes the terminal again as
// take_terminal_again does, then holds back the stop, continue and resize
// signals and takes the lost screen's notice. True when the screen was lost:
// the signals are let in again then. Otherwise they stay held in `notices`,
// whose previous mask is the one to wait with (ppoll), so none falls between
// the look and the wait.
bool hold_notices_unless_screen_lost(std::optional<signals_held>& notices) noexcept;

// Waits until `fd` has something to read (or its end, or an error), or the
// screen is lost: false for that, with the notice taken. A stop, continue or
// resize just before the wait still ends it. Takes the terminal again as
// take_terminal_again does, each time it looks.
bool wait_for_input(int fd) noexcept;

// Before reading keys or waiting for answers: when the program is in the
// foreground and a continue in the background left the terminal with the
// shell's settings, takes them again.
void take_terminal_again() noexcept;

// For the handlers, once continued: the program's mode again and a note for
// the flow, which draws the screen again; both only in the foreground.
void take_back() noexcept;

}  // namespace versewright
