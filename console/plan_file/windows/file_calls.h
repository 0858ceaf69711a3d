#pragma once
// The Win32 calls the plan file's replace, rename, removal, reserve, lookups and
// probes are made of, in one table, so a test can make one of them fail the way
// Windows can and Wine does not (a scanner's lock that ends, a replace that stops
// halfway, a folder that lets nothing be deleted, a share that drops for a
// moment, a file system that cuts at the allocation) while the others act on
// real files.

#include <windows.h>

namespace versewright {

struct win32_file_calls {
  BOOL(WINAPI* replace_file)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) = ::ReplaceFileW;
  BOOL(WINAPI* move_file)(LPCWSTR, LPCWSTR, DWORD) = ::MoveFileExW;
  BOOL(WINAPI* delete_file)(LPCWSTR) = ::DeleteFileW;
  HANDLE(WINAPI* create_file)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) = ::CreateFileW;
  DWORD(WINAPI* get_attributes)(LPCWSTR) = ::GetFileAttributesW;
  BOOL(WINAPI* get_information)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) = ::GetFileInformationByHandleEx;
  BOOL(WINAPI* set_information)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) = ::SetFileInformationByHandle;
  void(WINAPI* sleep)(DWORD) = ::Sleep;
};

}  // namespace versewright
