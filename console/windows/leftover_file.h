#pragma once
// The one file the program must not leave behind when Ctrl-C, Ctrl-Break or a
// closed window ends it: the plan's temporary file, from its making until it is
// renamed into place or removed. The console control handler
// (console/windows/console_restore.cpp) removes it on a thread of its own, so
// every step that makes, renames or removes that file runs under a lock the
// handler takes too; once the handler has removed it for the process's end, no
// such step runs again.

#include <string>

namespace versewright {

// Held for one step on the temporary file. Once the control handler has run,
// taking one never returns: the process is about to end, and a rename now would
// put a plan in place after the user asked to stop.
class leftover_step {
 public:
  leftover_step();
  ~leftover_step();
  leftover_step(const leftover_step&) = delete;
  leftover_step& operator=(const leftover_step&) = delete;
};

// Within a step: `name` is the file to remove should the process be ended now.
void note_leftover(const std::wstring& name);
// Within a step: renamed into place or removed, nothing to remove any more.
void forget_leftover() noexcept;

// For the console control handler: removes the noted file (a handle still open
// on it lets it go when the process ends) and stops every later step.
void remove_leftover_for_exit() noexcept;

}  // namespace versewright
