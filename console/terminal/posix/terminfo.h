#pragma once
// What the terminal's terminfo entry says about erasing, read from the
// compiled entry itself (term(5)): the program needs one flag, and a terminfo
// library would be a dependency for it alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace versewright {

// Whether the terminal named `term` erases (and scrolls in new rows) in the
// current background colour, terminfo's "bce": xterm, VTE, tmux and the Linux
// console do; GNU screen (TERM=screen) does not by default, and there rows
// that scroll in come in the terminal's own background. Looked up where
// ncurses looks ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then /etc/terminfo,
// /lib/terminfo and /usr/share/terminfo); nullopt for no name, or an entry
// found nowhere or unreadable.
std::optional<bool> erases_in_current_background(std::string_view term);

// The same on an entry's bytes, for the tests: nullopt for anything that is
// not a compiled terminfo entry.
std::optional<bool> erases_in_current_background(const std::vector<unsigned char>& entry);

// The directories searched, in order, from the environment's values (null for
// one not set).
std::vector<std::string> terminfo_directories(const char* terminfo, const char* home, const char* terminfo_dirs);

}  // namespace versewright
