#include "screens/time_delay_dot.h"

#include <chrono>

#include "console/operations.h"

namespace versewright {

namespace {

constexpr std::chrono::milliseconds tick{75};

// The dots run through the colours as the pause counts down; the last ten ticks
// show no dot, so a pause ends on a quiet moment rather than on a dot.
constexpr int dot_color(int ticks_left) {
  if (ticks_left >= 71) return 5;
  if (ticks_left >= 61) return 14;
  if (ticks_left >= 51) return 4;
  if (ticks_left >= 41) return 2;
  if (ticks_left >= 31) return 3;
  if (ticks_left >= 21) return 13;
  return 14;
}

constexpr int last_dot_tick = 11;

}  // namespace

void TIMEDELAYDOT(console& c, std::int16_t NUM1) {
  if (NUM1 >= 1) {
    // Every tick sleeps to its own deadline counted from one start, so the time the
    // writes take is absorbed by the next sleep instead of adding up over the pause.
    const auto start = c.now();
    int ticks_done = 0;
    for (int X = NUM1; X >= 1; --X) {
      // Hidden on every tick, so a terminal that brought the cursor back (a reset, a
      // reattach) loses it again within one tick.
      HIDECURSOR(c);
      ++ticks_done;
      c.sleep_until(start + ticks_done * tick);
      if (X >= last_dot_tick) {
        SETCOLOR(c, dot_color(X));
        c.write(".");
      }
    }
  }
  SETCOLOR(c, 15);
  SHOWCURSOR(c);
}

}  // namespace versewright
