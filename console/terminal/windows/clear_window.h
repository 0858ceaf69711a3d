#pragma once
// Where CLEARSCREEN clears on the Windows console: the screen is the window the
// user sees, but a user who has scrolled back into the history is looking at old
// lines, and clearing those would put the next screens in the middle of the
// buffer. The window that counts is the one holding the cursor, where the
// console brings the view back as soon as anything is written.

#include <windows.h>

namespace versewright {

// A window the size of the visible one (`info.srWindow`), moved no further than
// needed to hold the cursor, and kept inside the buffer.
constexpr SMALL_RECT window_holding_cursor(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const SMALL_RECT seen = info.srWindow;
  const int height = seen.Bottom - seen.Top + 1;
  const int width = seen.Right - seen.Left + 1;
  const auto place = [](int start, int size, int cursor, int buffer_size) {
    if (cursor < start) start = cursor;
    if (cursor > start + size - 1) start = cursor - size + 1;
    if (start + size > buffer_size) start = buffer_size - size;
    return start < 0 ? 0 : start;
  };
  const int top = place(seen.Top, height, info.dwCursorPosition.Y, info.dwSize.Y);
  const int left = place(seen.Left, width, info.dwCursorPosition.X, info.dwSize.X);
  return SMALL_RECT{static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(left + width - 1),
                    static_cast<SHORT>(top + height - 1)};
}

}  // namespace versewright
