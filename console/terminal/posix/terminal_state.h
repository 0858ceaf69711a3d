#pragma once
// The terminal's state, owned here alone: which terminal, the settings it was
// found with, which settings it has now, and what the signal handlers have
// noted for the flow. Everything the handlers share with the rest of the
// program is behind these functions, and the rule for it is stated once:
//
// - A handler may run between any two instructions of the flow, so what it
//   reads is a lock-free atomic, or written once before the handlers are
//   installed (the descriptors), or written only in a state in which no
//   handler reads it (the saved settings: written while the terminal is
//   `as_found`, read by a handler only while the program's may be on).
// - What a handler runs makes only calls POSIX lists as safe inside one: look
//   at the foreground (tcgetpgrp, getpgrp), write fixed strings, bounded in
//   time (terminal_output.h), set the saved settings again (tcsetattr,
//   tcflush), point the flow's descriptor at the null device (dup3), write a
//   byte to the wake-up pipe, set handlers and the mask (sigaction,
//   pthread_sigmask), raise a signal. Nothing allocates, nothing locks, and
//   nothing changes the flags of a descriptor the program inherited: the
//   shell and its other jobs share those.
//
// The mode's states, and who moves it between them:
//
//   as_found --flow: take_mode--> taking --flow--> programs
//   programs --a handler gives back--> as_found
//   programs, taking --flow: give_back_for_good--> closing --> closed
//
// A handler gives the saved settings back in `taking`, `programs` and
// `closing`, whichever of its tcsetattr and the flow's lands last: in
// `taking` it leaves the state as it is and the flow, seeing the give-backs
// counted up meanwhile, makes its change again from the same saved settings.
// Only `as_found` lets the flow read the terminal's settings as the ones to
// give back, so a handler landing anywhere never makes the program's settings
// those.

#include <chrono>
#include <termios.h>

namespace versewright {

// Keys typed that the program has not read, when the terminal is given back.
enum class type_ahead {
  kept,     // a stop: they were typed before it, and may be meant for the shell
  dropped,  // the normal end: typed into the closing pause, they would run as a command
};

namespace terminal_state {

// ==== At start and at the end (the flow) ====

// Keeps the terminal: where the screens go (`screen_fd`), whose settings to
// manage (`settings_fd`, -1 for none), and saves those settings; opens the
// program's own description of the terminal for the writes (one nobody else
// shares, so O_NONBLOCK on it changes nothing for the shell) where it can, the
// flow's descriptor, the null device and the wake-up pipe. Before the handlers
// are installed. Every descriptor it makes closes at an exec.
void keep(int screen_fd, int settings_fd);
// The screen's descriptor is about to be closed: the handlers write nothing
// more, and the program's own description and the flow's descriptor are
// closed.
void forget() noexcept;

// Where the screens go, -1 once forgotten.
int screen_fd() noexcept;
// The program's own description of the screen's terminal, non-blocking, or -1
// when it could not open one (a terminal of another user's, not the
// controlling one): the writes then go through the screen's, blocking. The
// handlers write through it (or the screen's), never through the flow's.
int own_fd() noexcept;
// The terminal whose settings the program changes, -1 for none.
int mode_fd() noexcept;

// ==== The flow's descriptor ====
//
// The flow writes through a number of its own, a duplicate of the program's
// own description or else of the screen's (a duplicate shares the
// description, so its flags stay the shell's). A stop can land after the
// flow's last look at the notices and before its write() reaches the system;
// continued in the background, that write would land on the shell's screen.
// So a stop parks the number on the null device before the program stops,
// and a continue in the background does too (after SIGSTOP, which runs no
// handler): a write made after it goes nowhere. The flow points it at the
// terminal again when it takes the notice to look, before the look finds out
// whether it holds the foreground, and so before it draws anything, the
// screen drawn again included; a stop after that parks it again, and what
// went nowhere is drawn again with the rest at the next look.

// The number the flow writes through: -1 once forgotten; the program's own
// description or the screen's when no duplicate could be made.
int flow_fd() noexcept;
// The flow's number parked on the null device, if it has one of its own.
// For the handlers; async-signal-safe.
void park_flow_fd() noexcept;
// The flow's number on the terminal again, if a handler parked it. For the
// flow: at the notice to look (take_look_notice), and at the normal end.
void unpark_flow_fd() noexcept;

// ==== The mode ====

// Switches the terminal to the program's settings, saving what it has now
// first when it is as found (the user may have changed it while the program
// was stopped). Called in the foreground, at the look (job_control.h); a
// change the terminal refuses from the background (the program lost the
// foreground meanwhile) stops the program by SIGTTOU until it holds it again.
// Nothing once the terminal is given back for good.
void take_mode() noexcept;

// The saved settings back on the terminal, if the program's may be on,
// dropping the keys not read when `keys` says so: a handler's give-back, or
// the flow's for good (`for_good`: never taken again). An interrupted change
// is made again, and one that fails is tried a few more times. For the
// handlers and the flow alike; async-signal-safe.
void put_saved_mode(type_ahead keys, bool for_good) noexcept;

// Given back for good without a change of the settings: the program ends in
// the background, where the terminal is the shell's.
void give_up_mode() noexcept;

// Whether the terminal is given back for good (or being given back).
bool given_back_for_good() noexcept;

// ==== Notices from the handlers to the flow ====

// A stop, a continue or a resize: the flow must look at the terminal before
// it reads or draws, the screen is to be drawn again, a write under way stops
// where it is, and a wait ends (the wake-up pipe). Async-signal-safe.
void note_for_the_flow() noexcept;
// Every notice so far, counted: a write of the flow's stops where it is once
// the count moves on from its start.
unsigned notices() noexcept;
// The pipe's end that a notice makes readable, for the waits to watch.
int wake_fd() noexcept;
// For the look: takes the notice to look (empties the wake-up pipe and
// unparks the flow's number), true when there was one; or puts it back, for a
// look still to come.
bool take_look_notice() noexcept;
void keep_look_notice() noexcept;
// Takes the notice that the screen is to be drawn again.
bool take_redraw_notice() noexcept;

// ==== What the way out writes ====

// Kept up to date by the console: whether the cursor is at the start of a
// line (else a handler ends the line first), and whether the program has
// painted the screen (then the way out gives the rows from the cursor on
// back to the terminal's own background).
void note_line_start(bool at_line_start) noexcept;
bool at_line_start() noexcept;
void note_painted() noexcept;
bool painted() noexcept;

// ==== Time spent stopped ====

void add_time_stopped(std::chrono::nanoseconds stopped) noexcept;
std::chrono::nanoseconds time_stopped() noexcept;
// The monotonic clock, as a handler may read it.
std::chrono::nanoseconds monotonic_now() noexcept;

}  // namespace terminal_state

}  // namespace versewright
