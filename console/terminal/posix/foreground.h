#pragma once
// Whether the program holds its terminal's foreground: asked by the look
// before each read and draw, and by every way of giving the terminal back.

namespace versewright {

// Whether the program's process group is the foreground group of its
// terminal. A terminal that is not the program's controlling terminal has no
// foreground for it to lose, and counts as held, as does no terminal at all.
// Async-signal-safe.
bool holds_foreground() noexcept;

}  // namespace versewright
