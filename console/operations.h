#pragma once
// The console operations under the names the screens and questions use, and the
// line end every screen line and every plan file line carries.

#include <string_view>

#include "console/console.h"

namespace versewright {

inline constexpr std::string_view line_end = "\r\n";

inline void CLEARSCREEN(console& c) { c.clear_screen(); }
inline void SETCOLOR(console& c, int color) { c.set_color(color); }
inline void HIDECURSOR(console& c) { c.hide_cursor(); }
inline void SHOWCURSOR(console& c) { c.show_cursor(); }

// Text and its CR LF in one write.
void write_line(console& c, std::string_view text);

}  // namespace versewright
