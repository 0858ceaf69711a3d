#pragma once
// What must go with the program when a signal (on Windows Ctrl-C, Ctrl-Break
// or a closed window) ends it, registered by whoever made it (the plan file
// registers the removal of its temporary file) and run by the handler that
// ends the program (the POSIX fatal-signal handler, the Windows console
// control handler) before it gives the terminal back. The handler knows
// nothing of what it removes, and what registers knows nothing of handlers.

namespace versewright {

// How long a clean-up may wait for a step of its own in progress on another
// thread, and whether a removal another program holds up may be tried again
// meanwhile. A POSIX signal handler may not wait at all: 0 and false.
struct exit_deadline {
  unsigned long bound_ms = 0;
  bool retry = false;
};

// A clean-up on POSIX runs inside a signal handler: async-signal-safe calls
// only, no allocation, no lock.
using exit_cleanup = void (*)(exit_deadline) noexcept;

// Adds `cleanup` to those the handler runs, once however often it is
// registered. Safe while the handlers are installed: one that comes in the
// middle runs those registered before. There is room for a few; beyond that a
// registration is refused (false).
bool register_exit_cleanup(exit_cleanup cleanup) noexcept;

// For the handler: every registered clean-up, in the order of registration,
// once it has marked the end begun. Async-signal-safe.
void run_exit_cleanups(exit_deadline deadline) noexcept;

// For the handler, as the first thing it does: the program is ending, and from
// now on no step that would change the plan's files or the console starts
// (each such step asks exit_begun first); the one in progress is waited for.
// Async-signal-safe.
void begin_exit() noexcept;
bool exit_begun() noexcept;

// Ctrl-C and Ctrl-Break have no deadline from the system, but the user is
// waiting: longer than any step takes by the program's own tries (a Windows
// replace that stopped halfway makes four calls in turn, each tried for
// 2.13 s), so only a step the system itself holds up (a share that hangs) is
// given up.
inline constexpr unsigned long ctrl_c_step_bound_ms = 10'000;

}  // namespace versewright
