#include "console/windows/console_text.h"

#include <windows.h>

namespace versewright {

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

namespace {

// UTF-16 to a code page; UTF-8 and UTF-7 take no replacement character.
std::string narrow(std::wstring_view wide, unsigned code_page) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const bool unicode = code_page == CP_UTF8 || code_page == CP_UTF7;
  const char* const replacement = unicode ? nullptr : "?";
  // No look-alike letters: what is not there is a plain "?".
  const DWORD flags = unicode ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = ::WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, replacement, nullptr);
  if (length <= 0) return {};
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), length, replacement, nullptr);
  return bytes;
}

}  // namespace

std::string utf8_from_wide(std::wstring_view text) { return narrow(text, CP_UTF8); }

std::string in_code_page(std::string_view utf8, unsigned code_page) {
  if (code_page == 0 || code_page == CP_UTF8) return std::string(utf8);
  const std::string bytes = narrow(wide_from_utf8(utf8), code_page);
  // A code page this system cannot convert to: the text as it is rather than nothing.
  return bytes.empty() ? std::string(utf8) : bytes;
}

}  // namespace versewright
