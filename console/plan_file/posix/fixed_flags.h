#pragma once
// The append-only and immutable flags (chattr +a, +i), which fix what even the
// owner and root may change: in a directory so marked no name can be removed
// or replaced, and a file so marked opens for writing (without O_APPEND) to
// nobody. Asked through a read-only open or statx: nothing is opened for
// writing.

#include <string>

namespace versewright {

// Whether the directory `dir` is marked append-only or immutable, so that no
// name in it can be removed or replaced. False when the system cannot say.
bool names_fixed_in(const std::string& dir);

// Whether the file `name` (following a link) is marked append-only or
// immutable, so that an open of it for writing is refused. False when the
// system cannot say.
bool bytes_fixed_in(const std::string& name);

}  // namespace versewright
