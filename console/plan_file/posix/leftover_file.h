#pragma once
// The one file the program must not leave behind when a signal ends it: the
// plan's temporary file, from the moment it is made until it is renamed into
// place or removed. Its name is kept in a fixed buffer, so that the removal,
// registered as a clean-up of the fatal-signal handler (console/exit_cleanups.h)
// by the plan store, needs no allocation; unlink is safe inside a handler.

namespace versewright {

// Notes `name` as the file to remove should a signal end the program. Call it
// with all signals held (console/posix/signals_held.h), right after the file was
// made, so that none falls between the making and the note. A name too long to
// note is one no file could have been made under.
void note_leftover(const char* name) noexcept;

// The file is renamed into place or removed: nothing to remove any more.
void forget_leftover() noexcept;

// For the fatal-signal handler's clean-up: removes the noted file, if any.
// Async-signal-safe.
void remove_leftover() noexcept;

}  // namespace versewright
