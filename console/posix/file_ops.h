#pragma once
// The plan file on a real file system, every step checked.

#include <string>
#include <string_view>

namespace versewright {

// True when `name` opens for reading. A directory of that name, or anything that
// will not open, counts as no file. Nothing is read; a failed close stops.
bool posix_file_readable(const std::string& name);

// Creates or truncates `name`, writes `text` and closes it. A failed create stops
// with the system's error number, a failed write or close with 101.
void posix_write_file(const std::string& name, std::string_view text);

}  // namespace versewright
