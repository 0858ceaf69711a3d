#pragma once
// Text between the program and Windows. The program's own strings are UTF-8
// (its texts are plain ASCII; a system message may not be), the console takes
// UTF-16, and a redirected report goes out in the console's code page.

#include <string>
#include <string_view>

namespace versewright {

// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// `utf8` in code page `code_page` (GetConsoleOutputCP), as a report sent to a
// file or a pipe is read back by `type`, findstr or PowerShell: in the code page
// the console shows, whichever that is. A character the code page has no byte
// for becomes "?", with no look-alike letter in its place, in every code page
// that takes the conversion flags saying so. One that takes none (UTF-7, the
// ISO-2022 ones, ISCII, Symbol; GB18030, which has a byte for everything, takes
// one it has no use for) is converted without them: there the system's
// best-fit mapping may put a look-alike letter for a character it lacks, and
// its own default character for the rest. Code page 0 (no console) gives UTF-8.
std::string in_code_page(std::string_view utf8, unsigned code_page);

}  // namespace versewright
