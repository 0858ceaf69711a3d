#pragma once
// The one way bytes reach the terminal: every write the program makes there,
// the flow's and the signal handlers', goes through here, through the
// program's own description of the terminal where it has one, else through
// the screen's: the flow's through a number of its own on it, which a stop
// parks on the null device until the flow's next look, the handlers' through
// the description's own number (terminal_state.h).

#include <string_view>

namespace versewright {

// How a write of the flow's ended.
enum class written {
  whole,      // every byte went out
  cut_short,  // a stop, a continue or a resize came first: the rest is left to the redraw it owes
  failed,     // the terminal refused it: the error number is in errno
};

// The flow's write: all of `bytes`, waiting while the terminal takes nothing
// (a wait a stop or a resize ends), and stopping where it is at a notice from
// the handlers, so nothing of it is written from the background once the
// program was stopped (what a stop between that look and the write() lets
// through goes to the null device): the screen is drawn again whole once it
// holds the foreground.
written write_for_flow(std::string_view bytes) noexcept;

// The normal end's write: all of `bytes`, waiting as long as the terminal
// needs, the flow's number unparked first, and all of it again once
// continued after a stop in the middle. In the foreground only: false, and
// nothing more written, in the background.
bool write_at_end(std::string_view bytes) noexcept;

// A handler's write: as much of `bytes` as the terminal takes within a
// quarter of a second, whatever it does (output paused by Ctrl-S or tcflow,
// nobody reading a pseudo-terminal, a line gone dead), since a handler that
// never returns keeps the program, and the temporary file it should have
// removed, alive until SIGKILL. Through the screen's own description too,
// when the program has none of its own, without changing its flags: one byte
// at a time, each once the terminal has room, and line feeds (which a
// terminal may turn into two bytes) as CR and an index instead.
// Async-signal-safe.
void write_bounded(std::string_view bytes) noexcept;

}  // namespace versewright
