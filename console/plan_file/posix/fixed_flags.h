#pragma once
// The append-only and immutable flags (chattr +a, +i), which fix what even the
// owner and root may change: in a directory so marked no name can be removed
// or replaced.

#include <string>

namespace versewright {

// Whether the directory `dir` is marked append-only or immutable, so that no
// name in it can be removed or replaced. False when the system cannot say.
bool names_fixed_in(const std::string& dir);

}  // namespace versewright
