/*
 * Assembles each console line in a local string before writing it.
 */
#include "console/operations.h"

#include <string>

namespace versewright {

void write_line(console& c, std::string_view text) {
  std::string line;
  // Room for both appends, so neither reallocates.
  line.reserve(text.size() + line_end.size());
  line += text;
  line += line_end;
  c.write(line);
}

}  // namespace versewright
