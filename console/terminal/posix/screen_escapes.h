#pragma once
// The bytes the console draws its colours and its clear with. The program's
// screens are those of a 16-colour console, whose background is black: every
// colour comes with that background, and a clear fills the screen with it, so
// the screens look the same on a terminal whose own colours are light.

#include <cstddef>
#include <string>
#include <string_view>

namespace versewright {

// The size the screens are drawn for: the terminal's own, or the classic 24 x
// 80 when it reports 0 rows or 0 columns (a serial line, an emulator that never
// set it): half a size says no more than none, and the clear, the replay and
// the line editor must all count on the same one.
struct drawn_size {
  std::size_t rows;
  std::size_t cols;
  bool operator==(const drawn_size&) const = default;
};
drawn_size size_to_draw(std::size_t reported_rows, std::size_t reported_cols);

// Text in `pc_color` (0-15, the PC palette: bit 0 blue, bit 1 green, bit 2 red,
// bit 3 bright) on black from here on: SGR 90-97 for the bright colours, SGR 22
// and 30-37 for the dark ones, each with background 40.
std::string color_escape(int pc_color);

// The bytes that undo what the program changes on the screen: the terminal's
// own colours, a visible cursor, and the cursor in the terminal's own colour
// again (OSC 112, with the ";" that every terminal needs to see the command
// as finished: mlterm takes "ESC ] 112 ESC \\" for a command still going on
// and drops what follows up to the next ESC, rxvt-unicode prints the "\\").
inline constexpr char terminal_reset_sequence[] = "\x1b[0m\x1b[?25h\x1b]112;\x1b\\";

// After the reset: the rest of the cursor's row and every row below it in the
// terminal's own background, so the shell's rows after the run are not on the
// program's black (the run's screen above stays as its record).
inline constexpr char erase_below[] = "\x1b[J";

// The text cursor in a middle grey from here on (OSC 12). rxvt-unicode, among
// others, draws it in the terminal's own foreground colour, black on its
// defaults, which on the program's black cells is no cursor at all. The reset
// gives the terminal's own back (terminal_reset_sequence, OSC 112), but
// rxvt-unicode and st have no such reset (nor does rxvt-unicode answer a
// query for the colour it had), so there the grey stays on the shell's cells
// after the run: a grey that stands out 3:1 or more from white as from black
// (6.2:1 and 3.4:1) is seen on a light terminal as on a dark one and on the
// program's black. A terminal that has no cursor colour ignores both, as it
// ignores every OSC it does not know.
inline constexpr char cursor_color_escape[] = "\x1b]12;#8c8c8c\x1b\\";

// `bytes` with the row each line feed starts painted in the current pen,
// for a terminal that does not erase in the current background
// (terminfo.h): there a row that scrolls in comes in the terminal's own
// background, a light stripe across the program's black. Spaces over the
// whole row, `cols` wide, the last one pushed in with a blank inserted (ICH)
// so that nothing wraps or scrolls, then the cursor back to the row's start.
std::string with_new_rows_painted(std::string_view bytes, std::size_t cols);

// The whole screen, `rows` x `cols` (taken as size_to_draw takes them),
// cleared to black with the pen in `pc_color` and the cursor in white, and the
// cursor in the top left.
std::string clear_escape(int pc_color, std::size_t rows, std::size_t cols);

}  // namespace versewright
