#pragma once
// Finds the program's dot pauses in the terminal's byte log. A pause hides the
// cursor at the start of each tick and ends with white and a visible cursor:
//   first tick's "ESC[?25l"  ... N hides, the dots ...  "ESC[?25h"
// So a pause as the terminal sees it runs from the arrival of its first
// hide-cursor (written before the first 75 ms wait) to the arrival of the
// show-cursor written after the last wait.

#include <chrono>
#include <cstddef>
#include <vector>

#include "harness/byte_log.h"

namespace e2e {

inline constexpr char hide_cursor[] = "\x1b[?25l";
inline constexpr char show_cursor[] = "\x1b[?25h";
inline constexpr char clear_screen[] = "\x1b[2J";
inline constexpr char terminal_reset[] = "\x1b[0m\x1b[?25h\x1b]112;\x1b\\";

struct seen_pause {
  std::size_t ticks = 0;                   // hide-cursor sequences in the pause
  std::size_t dots = 0;                    // "." characters in the pause
  std::size_t start = 0;                   // offset of the first hide-cursor
  std::size_t end = 0;                     // offset just past the closing show-cursor
  bool finished = false;                   // the closing show-cursor has arrived
  std::chrono::duration<double> length{};  // start to end arrival, when finished
};

std::vector<seen_pause> find_pauses(const byte_log& log);

// The same pauses as Wine draws a Windows console on the terminal. Wine sends a
// hide-cursor only when the cursor's state changes, so a pause is one hide, then
// nothing but its colours, dots and line wraps, then the show (ticks is 1).
// Wine wraps each screen update in a hide ... show of its own while the cursor
// is visible; those hold other text or cursor moves, and are not pauses.
std::vector<seen_pause> find_console_pauses(const byte_log& log);

}  // namespace e2e
