#pragma once
// The console operations under the names the rest of the program uses.

#include <chrono>
#include <string_view>

#include "console/console.h"

namespace versewright {

inline constexpr std::string_view line_end = "\r\n";
inline constexpr const char* plan_file_name = "Reading_Schedule.txt";

inline void CLEARSCREEN(console& c) { c.clear_screen(); }
inline void SETCOLOR(console& c, int color) { c.set_color(color); }
inline void HIDECURSOR(console& c) { c.hide_cursor(); }
inline void SHOWCURSOR(console& c) { c.show_cursor(); }
inline void WAITMS(console& c, int ms) {
  c.sleep_until(c.now() + std::chrono::milliseconds(ms));
}

// Text and its CR LF in one write.
void write_line(console& c, std::string_view text);

}  // namespace versewright
