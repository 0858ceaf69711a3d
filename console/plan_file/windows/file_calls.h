#pragma once
// The Win32 calls every step on the plan's files is made of, in one table, so a
// test can make one of them fail the way Windows can and Wine does not (a
// scanner's lock that ends, a replace that stops halfway, a folder that lets
// nothing be deleted, a share that drops for a moment, a file system that cuts
// at the allocation, any call of a write failing in turn) while the others act
// on real files.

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
  BOOL(WINAPI* get_handle_information)(HANDLE, LPBY_HANDLE_FILE_INFORMATION) = ::GetFileInformationByHandle;
  DWORD(WINAPI* get_file_type)(HANDLE) = ::GetFileType;
  BOOL(WINAPI* get_file_size)(HANDLE, PLARGE_INTEGER) = ::GetFileSizeEx;
  BOOL(WINAPI* set_file_pointer)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD) = ::SetFilePointerEx;
  BOOL(WINAPI* read_file)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) = ::ReadFile;
  BOOL(WINAPI* write_file)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = ::WriteFile;
  BOOL(WINAPI* set_end_of_file)(HANDLE) = ::SetEndOfFile;
  BOOL(WINAPI* flush_file)(HANDLE) = ::FlushFileBuffers;
  BOOL(WINAPI* close_handle)(HANDLE) = ::CloseHandle;
  void(WINAPI* sleep)(DWORD) = ::Sleep;
};

}  // namespace versewright
