/*
 * Scans typed bytes for a Ctrl-Z at a line start, carrying the line position from piece to piece.
 */
#include "console/windows/line_input.h"

namespace versewright {

std::size_t typed_input_end::input_length(std::string_view piece) {
  if (ended_) return 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (at_line_start_ && piece[i] == ctrl_z) {
      ended_ = true;
      return i;
    }
    at_line_start_ = piece[i] == '\n';
  }
  return piece.size();
}

}  // namespace versewright
