#pragma once
// The one file the program must not leave behind when a signal ends it: the
// plan's temporary file, from the moment it is made until it is renamed into
// place or removed. Its name is kept in a fixed buffer, so the fatal-signal
// handler (console/terminal/posix/signal_handlers.cpp) can remove it without allocating;
// unlink is safe inside a handler.

namespace versewright {

// Notes `name` as the file to remove should a signal end the program. Call it
// with all signals held (console/posix/signals_held.h), right after the file was
// made, so that none falls between the making and the note. A name too long to
// note is one no file could have been made under.
void note_leftover(const char* name) noexcept;

// The file is renamed into place or removed: nothing to remove any more.
void forget_leftover() noexcept;

// For the fatal-signal handler: removes the noted file, if any. Async-signal-safe.
void remove_leftover() noexcept;

}  // namespace versewright
