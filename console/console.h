#pragma once
// The screen, the clock and the keyboard, as the screens and questions use them.
// They talk only to this interface, so they run the same against a real terminal
// (console/terminal/) and against the scripted stand-in used by tests. The plan
// file has an interface of its own (console/plan_file/plan_store.h).

#include <chrono>
#include <string_view>

namespace versewright {

class console {
 public:
  using clock = std::chrono::steady_clock;

  virtual ~console() = default;

  // Screen. Each call is one logical write that shows at once.
  virtual void write(std::string_view text) = 0;
  virtual void clear_screen() = 0;
  // Foreground colour from the 16-colour PC palette (bit 0 blue, bit 1 green,
  // bit 2 red, bit 3 bright), on the console's black background: on a terminal
  // whose own background is light, text in the terminal's would be white on
  // white. clear_screen fills the screen with that black.
  virtual void set_color(int color) = 0;
  virtual void hide_cursor() = 0;
  virtual void show_cursor() = 0;

  // Monotonic time, so pauses can be scheduled against fixed deadlines.
  virtual clock::time_point now() = 0;
  virtual void sleep_until(clock::time_point deadline) = 0;

  // Keyboard: the next byte typed (0..255), or -1 once input has ended. On a
  // terminal the bytes come a line at a time from the line editor, with the
  // line end the Enter key gave.
  virtual int read_char() = 0;

};

}  // namespace versewright
