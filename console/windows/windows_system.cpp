// The Windows side of opening the console and reporting a stop.

#include <windows.h>

#include <string>

#include "console/system_console.h"
#include "console/windows/windows_console.h"

namespace versewright {

// Opens the console through windows_console, and writes reports straight to a standard handle,
// needing no console object.
std::unique_ptr<system_console> open_system_console() { return windows_console::open(); }

void write_report(report_stream stream, std::string_view text) {
  HANDLE handle = ::GetStdHandle(stream == report_stream::standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  // Null means the process has no such handle, INVALID_HANDLE_VALUE a failed lookup; the report is
  // dropped.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(text) + "\r\n";
  DWORD mode = 0;
  // Fails for a file or pipe, so redirected output goes through WriteFile.
  const bool is_console = ::GetConsoleMode(handle, &mode) != 0;
  std::string_view rest = line;
  // A call may write only part: after 10 of 30 bytes, the next pass sends the other 20.
  while (!rest.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(rest.size());
    const BOOL ok = is_console ? ::WriteConsoleA(handle, rest.data(), size, &written, nullptr)
                               : ::WriteFile(handle, rest.data(), size, &written, nullptr);
    if (!ok || written == 0) return;  // nobody left to tell
    rest.remove_prefix(written);
  }
}

}  // namespace versewright
