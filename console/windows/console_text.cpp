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

// UTF-16 to a code page, with no look-alike letters where the code page takes
// WC_NO_BEST_FIT_CHARS: what it has no byte for is a plain "?". Microsoft's
// list of the code pages that take no flags (the ISO-2022 ones, UTF-7, ISCII,
// Symbol, and for GB18030 and UTF-8 none but WC_ERR_INVALID_CHARS) and no
// replacement character (UTF-7, UTF-8) is not written out here: a code page
// that refuses either is asked again without them, and then the system's best
// fit may stand in for a character it lacks, its default character for the
// rest (console_text.h).
std::string narrow(std::wstring_view wide, unsigned code_page) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const auto convert = [&](DWORD flags, const char* replacement) {
    std::string bytes;
    const int length = ::WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, replacement, nullptr);
    if (length <= 0) return bytes;
    bytes.resize(static_cast<std::size_t>(length));
    if (::WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), length, replacement, nullptr) !=
        length) {
      bytes.clear();
    }
    return bytes;
  };
  if (code_page != CP_UTF8) {
    if (std::string strict = convert(WC_NO_BEST_FIT_CHARS, "?"); !strict.empty()) return strict;
  }
  return convert(0, nullptr);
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
