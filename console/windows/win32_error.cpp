#include "console/windows/win32_error.h"

#include <windows.h>

namespace versewright {

std::string win32_error_text(unsigned long error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  if (words.empty()) words = "error " + std::to_string(error);
  return words;
}

program_stop win32_error_stop(int status, std::string_view what_failed, unsigned long error) {
  return runtime_error_stop(status, what_failed, std::string_view(win32_error_text(error)));
}

}  // namespace versewright
