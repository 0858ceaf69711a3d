// The Windows side of opening the console and reporting a stop.

#include <windows.h>

#include <string>

#include "console/terminal/system_console.h"
#include "console/terminal/windows/console_restore.h"
#include "console/windows/console_text.h"
#include "console/terminal/windows/text_attribute.h"
#include "console/terminal/windows/windows_console.h"

namespace versewright {

std::unique_ptr<system_console> open_system_console() { return windows_console::open(); }

namespace {

// All of `bytes`, or as much as the handle takes before it fails.
template <class Char, class Write>
void write_all(std::basic_string_view<Char> rest, Write write) {
  while (!rest.empty()) {
    DWORD written = 0;
    if (!write(rest.data(), static_cast<DWORD>(rest.size()), &written) || written == 0) return;  // nobody left to tell
    rest.remove_prefix(written);
  }
}

}  // namespace

// On the console in UTF-16, as the screens go. Redirected, in the console's
// output code page, so a file or a pipe holds the bytes `type`, findstr and
// PowerShell read as what the screen showed.
void write_report(report_stream stream, std::string_view text) {
  HANDLE handle = ::GetStdHandle(stream == report_stream::standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(text) + "\r\n";
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    // One of the screens' texts: white on the console's black, as they are,
    // and the console's own colours again before the line ends.
    const auto write_wide = [handle](std::string_view utf8) {
      const std::wstring wide = wide_from_utf8(utf8);
      write_all(std::wstring_view(wide), [handle](const wchar_t* data, DWORD size, DWORD* written) {
        return ::WriteConsoleW(handle, data, size, written, nullptr);
      });
    };
    // Under the console's lock, as every change the program makes to it, so
    // the control handler's restore never lands between the colour and its
    // undoing.
    const console_change change;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const bool coloured = ::GetConsoleScreenBufferInfo(handle, &info) &&
                          ::SetConsoleTextAttribute(handle, text_attribute(15));
    write_wide(text);
    if (coloured) ::SetConsoleTextAttribute(handle, info.wAttributes);
    write_wide("\r\n");
    return;
  }
  const std::string bytes = in_code_page(line, ::GetConsoleOutputCP());
  write_all(std::string_view(bytes), [handle](const char* data, DWORD size, DWORD* written) {
    return ::WriteFile(handle, data, size, written, nullptr);
  });
}

}  // namespace versewright
