#pragma once
// Typed input on the Windows console, as the console's line input hands it over:
// whole lines ended by CR LF, a long line in pieces.

#include <cstddef>
#include <string_view>

namespace versewright {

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
