#include "console/windows/win32_error.h"

#include <windows.h>

#include "console/windows/console_text.h"

namespace versewright {

std::string win32_error_text(unsigned long error) {
  // The wide call: the narrow one gives the ANSI code page, which the console
  // (in its OEM code page) shows garbled for every non-ASCII letter.
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = length > 0 && text != nullptr ? utf8_from_wide(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  if (words.empty()) words = "error " + std::to_string(error);
  return words;
}

program_stop win32_error_stop(int status, std::string_view what_failed, unsigned long error) {
  return runtime_error_stop(status, what_failed, std::string_view(win32_error_text(error)));
}

}  // namespace versewright
