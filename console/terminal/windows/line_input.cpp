/*
 * Turns UTF-16 units into single bytes, then cuts those at a line-leading Ctrl-Z; both steps carry
 * state between calls, so pieces must come in order.
 */
#include "console/terminal/windows/line_input.h"

namespace versewright {

std::string typed_characters::bytes(std::wstring_view units) {
  std::string out;
  out.reserve(units.size());
  for (const wchar_t unit : units) {
    const bool low_surrogate = unit >= 0xDC00 && unit <= 0xDFFF;
    // The second half of a character already given its "?".
    const bool second_half = after_high_surrogate_ && low_surrogate;
    // Updated only after the test above, which needs the previous unit's value.
    after_high_surrogate_ = unit >= 0xD800 && unit <= 0xDBFF;
    if (second_half) continue;
    out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return out;
}

std::size_t typed_input_end::input_length(std::string_view piece) {
  if (ended_) return 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (at_line_start_ && piece[i] == ctrl_z) {
      ended_ = true;
      return i;
    }
    // Kept across calls, so a Ctrl-Z that opens a long line's later piece still counts as input.
    at_line_start_ = piece[i] == '\n';
  }
  return piece.size();
}

}  // namespace versewright
