#pragma once
// The files the program must not leave behind when Ctrl-C, Ctrl-Break or a
// closed window ends it: the plan's temporary file, from its making until it is
// renamed into place or removed, and a copy of the old plan the replace made and
// could not remove. The console control handler removes them, through the
// clean-up the plan store registers with it (console/exit_cleanups.h), on a
// thread of its own, so every step that makes, renames or removes such a file,
// and the write in place while the plan's file holds neither plan whole, runs
// under a lock the handler takes too; once the handler has begun, no step on
// the plan's files starts again.

#include <string>

namespace versewright {

// Before a step on the plan's files: returns at once, unless the control
// handler has begun ending the process (console/exit_cleanups.h); then it never
// returns, and the step never starts: a write now would change the plan after
// the user asked to stop.
void no_step_once_ending() noexcept;

// Held for one step on those files, the handler's removal waiting for it.
// Once the handler has begun, taking one never returns.
class leftover_step {
 public:
  leftover_step();
  ~leftover_step();
  leftover_step(const leftover_step&) = delete;
  leftover_step& operator=(const leftover_step&) = delete;
};

// Within a step: `name` is a file to remove should the process be ended now.
void note_leftover(const std::wstring& name);
// Within a step: `name` was renamed into place or removed, or must be kept.
void forget_leftover(const std::wstring& name) noexcept;

// For the console control handler: marks the end begun, so no later step
// starts, waits up to `bound_ms` for the step in progress to end, then removes
// the noted files (a handle still open on one lets it go when the process
// ends), each tried again while another program holds it when `retry`, and
// says true. A step that outlasts the bound keeps its files as they are (it
// may be renaming one of them): false.
bool remove_leftovers_for_exit(unsigned long bound_ms, bool retry) noexcept;

}  // namespace versewright
