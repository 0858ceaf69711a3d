// Built for Windows and run under Wine beside the program by its end-to-end
// tests: another program's handle on a file, as an antivirus scanner, the search
// indexer or a sync client takes one on a new file the moment it is closed,
// sharing reading and writing but not deletion, so nobody may rename or remove
// the file while it is held; with `map`, a viewer's too, which maps a read-only
// view of the file, so that nobody may cut it either.
//   windows_hold_file.exe FILE HELD MILLISECONDS [map]
// Opens FILE (and maps it), then creates HELD (the sign for the test, and for
// the program's held flush, that the handle is there), holds FILE that long and
// lets go. Status 0, 2 when FILE would not open, 3 when it would not map.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const bool map = argc == 5 && std::wcscmp(argv[4], L"map") == 0;
  if (argc != 4 && !map) {
    std::fputs("usage: windows_hold_file FILE HELD MILLISECONDS [map]\n", stderr);
    return 1;
  }
  HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %ls: error %lu\n", argv[1], ::GetLastError());
    return 2;
  }
  HANDLE mapping = nullptr;
  const void* view = nullptr;
  if (map) {
    mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    view = mapping != nullptr ? ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view == nullptr) {
      std::fprintf(stderr, "cannot map %ls: error %lu\n", argv[1], ::GetLastError());
      return 3;
    }
  }
  HANDLE held = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
  ::Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  if (view != nullptr) ::UnmapViewOfFile(view);
  if (mapping != nullptr) ::CloseHandle(mapping);
  ::CloseHandle(file);
  return 0;
}
