#pragma once
// Typed input on the Windows console, as the console's line input hands it over:
// whole lines ended by CR LF, a long line in pieces, in UTF-16.

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace versewright {

// The input mode answers are read in, from the one the console had: the
// console's own line input with its echo and Ctrl-C. Without the virtual
// terminal input a shell or an earlier program may have left on, which would
// hand arrow and editing keys over as escape sequences instead of editing the
// line. The mode at start comes back at exit, that flag included.
constexpr DWORD line_input_mode(DWORD inherited) {
  return (inherited | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT) &
         ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_INPUT);
}

// The typed characters as the answer reader takes them, one byte each: ASCII as
// it is, any other character (one UTF-16 unit, or a surrogate pair, even one
// split over two reads) one "?", which no answer accepts, as on a POSIX
// terminal. Read as UTF-16, a key means the same whatever the console's code
// page: older console hosts set to 65001 hand a non-ASCII key to the narrow
// read as nothing at all, which reads as the end of the input.
class typed_characters {
 public:
  std::string bytes(std::wstring_view units);

 private:
  bool after_high_surrogate_ = false;
};

inline constexpr char ctrl_z = '\x1a';

// Windows' own rule for the end of typed input: Ctrl-Z first on a line, then
// Enter. The rest of that line goes with it. A Ctrl-Z later in a line is an
// ordinary character (and so part of a wrong answer).
class typed_input_end {
 public:
  // Judges the next piece ReadConsole returned: how many of its bytes are input.
  // That is all of them, unless a line in it starts with Ctrl-Z; then only those
  // before that line, and ended() is true from then on.
  std::size_t input_length(std::string_view piece);
  bool ended() const { return ended_; }

 private:
  bool at_line_start_ = true;
  bool ended_ = false;
};

}  // namespace versewright
