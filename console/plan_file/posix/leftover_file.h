#pragma once
// The one file the program must not leave behind when a signal ends it: the
// plan's temporary file, from the moment it is made until it is renamed into
// place or removed. Its name is kept in a fixed buffer, so the fatal-signal
// handler (console/terminal/posix/terminal_reset.cpp) can remove it without allocating;
// unlink is safe inside a handler.

#include <csignal>

namespace versewright {

// Holds back every signal that can be held for its lifetime, so none falls
// between making or renaming the temporary file and noting it here. A signal
// that comes meanwhile is delivered when the old mask comes back.
class all_signals_held {
 public:
  all_signals_held() noexcept;
  ~all_signals_held();
  all_signals_held(const all_signals_held&) = delete;
  all_signals_held& operator=(const all_signals_held&) = delete;

 private:
  sigset_t previous_{};
  bool held_ = false;
};

// Notes `name` as the file to remove should a signal end the program. Call it
// with all signals held, right after the file was made. A name too long to note
// is one no file could have been made under.
void note_leftover(const char* name) noexcept;

// The file is renamed into place or removed: nothing to remove any more.
void forget_leftover() noexcept;

// For the fatal-signal handler: removes the noted file, if any. Async-signal-safe.
void remove_leftover() noexcept;

}  // namespace versewright
