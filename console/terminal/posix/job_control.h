#pragma once
// The program among the shell's jobs: whether it holds the terminal's
// foreground, stopping itself until it does, the one look before each read and
// each draw that takes the terminal again after a stop, a continue or a
// resize, the wait for input that such a notice ends, and the clock of the
// time spent stopped. What the screen showed is drawn again by the console
// (posix_console), told by the look.

#include <chrono>

#include "console/terminal/posix/foreground.h"

namespace versewright {

// Stops the program until it is continued in the foreground, as the terminal
// stops a writer in the background under `stty tostop`: the terminal itself
// tests the foreground and stops the job in one step (SIGTTOU to its process
// group), so an fg at any moment is enough. True once in the foreground. False,
// at once, where no stop can happen to the program itself: SIGTTOU ignored or
// held back (the terminal then stops nobody, and neither do we), or an orphaned
// process group, whose stops the system drops since no shell is left to
// continue it.
bool stop_until_foreground() noexcept;

// What the look found.
enum class terminal_look {
  unchanged,      // in the foreground, the screen as drawn
  redraw,         // in the foreground, the screen to be drawn again (the notice is taken)
  in_background,  // not in the foreground: nothing is drawn there unless no stop is possible
};

// What comes after the look.
enum class before {
  reading,  // a read from the terminal in the background is stopped by the terminal itself
  drawing,  // stops the program until fg, where it can
};

// The one look, before each read and each draw: after a stop, a continue or a
// resize (or at the first look), whether the program holds the foreground,
// and then the program's settings taken again; otherwise nothing is asked.
terminal_look look_at_terminal(before next) noexcept;

// What a wait for input ended with.
enum class waited { input, redraw, timed_out };

// Where the input comes from.
enum class input_from {
  terminal,     // a read in the background is stopped by the terminal (SIGTTIN)
  file_or_pipe  // read anywhere; only the screen waits for the foreground
};

// Waits until `fd` has something to read (or its end, or an error), until
// `deadline` if one is given, looking at the terminal first (look_at_terminal)
// and again after every stop, continue or resize, which end the wait even
// when they come just before it. In the background, input from the terminal
// returns at once for the read, which the terminal stops; other input is
// waited for with a look at the foreground every so often, since fg of a
// running job sends no signal.
waited wait_for_input(int fd, const std::chrono::steady_clock::time_point* deadline, input_from source) noexcept;

// Total time spent stopped so far, measured on the monotonic clock.
std::chrono::nanoseconds time_stopped() noexcept;

}  // namespace versewright
