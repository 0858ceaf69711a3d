#pragma once
// Win32 error codes in the program's stop reports.

#include <string>
#include <string_view>

#include "console/stop.h"

namespace versewright {

// The system's own words for a Win32 error code (FormatMessageW, in the user's
// language), in UTF-8 like every string of the program, without the line end
// Windows puts after them; "error N" for a code the system has no text for.
std::string win32_error_text(unsigned long error);

// "Runtime error <status>: <what failed>: <the system's words for error>".
program_stop win32_error_stop(int status, std::string_view what_failed, unsigned long error);

}  // namespace versewright
