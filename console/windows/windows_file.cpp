/*
 * Carries out the single steps of writing a plan over one Win32 handle, so that the rule behind
 * write_plan_file can judge each failure by its code. look() tells a plain file, fit to be swapped
 * for a new one, from whatever is rewritten under its own name. create_temporary() or
 * open_in_place() sets the handle that write(), sync() and close() use, so one of them must
 * succeed first. The destructor closes a handle that close() never reached.
 */
#include "console/windows/windows_file.h"

#include <windows.h>

#include <algorithm>

#include "console/stop.h"
#include "console/windows/win32_error.h"

namespace versewright {

namespace {

// Narrow names are in the ANSI code page, as everywhere else in a Windows
// program's narrow strings (std::filesystem::path::string() included).
std::wstring wide_name(const std::string& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  // The first call only measures, the second fills. A name that cannot be converted comes back
  // empty, and then fails to open.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
  return wide;
}

// The error of the call that just failed. A failure must never read as success,
// so a call that failed without saying why counts as a general failure.
int last_error() {
  const DWORD error = ::GetLastError();
  return static_cast<int>(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
}

// Binary by nature: WriteFile never turns "\n" into "\r\n".
HANDLE create_for_writing(const std::wstring& name) {
  return ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// How many names the file has; 1 when it cannot be asked.
DWORD link_count(const std::wstring& name) {
  // Access 0 asks for metadata alone, so the query works even while another program holds the plan
  // without sharing it.
  HANDLE file = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD links = ::GetFileInformationByHandle(file, &info) ? info.nNumberOfLinks : 1;
  ::CloseHandle(file);
  return links;
}

}  // namespace

win32_plan_file_ops::~win32_plan_file_ops() {
  if (file_ != nullptr) ::CloseHandle(file_);
}

plan_file_ops::existing win32_plan_file_ops::look(const std::string& name) {
  const std::wstring wide = wide_name(name);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Only a plain not-found means a new plan. Another error, such as a missing directory
    // (ERROR_PATH_NOT_FOUND), is left for the in-place open to meet and report.
    return {::GetLastError() == ERROR_FILE_NOT_FOUND ? kind::missing : kind::something_else, std::nullopt};
  }
  constexpr DWORD not_a_plain_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  // A rename over one of several names would replace that name alone and leave the others with the
  // old text.
  if ((attributes & not_a_plain_file) != 0 || link_count(wide) > 1) return {kind::something_else, std::nullopt};
  return {kind::sole_regular, std::nullopt};
}

int win32_plan_file_ops::create_temporary(const std::string& name, std::optional<unsigned>,
                                          std::string& temporary) {
  // For plan.txt in process 1234 this gives plan.txt.1234.tmp. It is set before the open, so the
  // caller has the name even when that fails.
  temporary = name + "." + std::to_string(::GetCurrentProcessId()) + ".tmp";
  HANDLE file = create_for_writing(wide_name(temporary));
  if (file == INVALID_HANDLE_VALUE) return last_error();
  file_ = file;
  return 0;
}

int win32_plan_file_ops::open_in_place(const std::string& name) {
  HANDLE file = create_for_writing(wide_name(name));
  if (file == INVALID_HANDLE_VALUE) return last_error();
  file_ = file;
  return 0;
}

int win32_plan_file_ops::write(std::string_view text) {
  // One WriteFile for a whole plan; a disk file takes all of it or fails.
  while (!text.empty()) {
    // WriteFile counts in a 32-bit DWORD; the cap of 2^30 bytes keeps the cast from cutting a
    // longer length.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file_, text.data(), chunk, &written, nullptr)) return last_error();
    // A success that wrote nothing would otherwise loop for ever.
    if (written == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(written);
  }
  return 0;
}

int win32_plan_file_ops::sync() { return ::FlushFileBuffers(file_) ? 0 : last_error(); }

int win32_plan_file_ops::close() {
  // Cleared before the call, so the destructor cannot close the same handle again, even when
  // CloseHandle reports a failure.
  HANDLE file = file_;
  file_ = nullptr;
  return ::CloseHandle(file) ? 0 : last_error();
}

int win32_plan_file_ops::rename(const std::string& from, const std::string& to) {
  const BOOL moved = ::MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  return moved ? 0 : last_error();
}

void win32_plan_file_ops::remove(const std::string& name) noexcept { ::DeleteFileW(wide_name(name).c_str()); }

std::string win32_plan_file_ops::describe(int error) const {
  return win32_error_text(static_cast<unsigned long>(error));
}

bool win32_plan_file_ops::refuses_new_files(int error) const { return error == ERROR_ACCESS_DENIED; }

void windows_write_file(const std::string& name, std::string_view text) {
  win32_plan_file_ops ops;
  write_plan_file(ops, name, text);
}

bool windows_file_readable(const std::string& name) {
  // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW refuses a directory, which is how a folder of
  // that name counts as no file.
  HANDLE file = ::CreateFileW(wide_name(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (!::CloseHandle(file)) throw win32_error_stop(exit_write_failed, "cannot close " + name, ::GetLastError());
  return true;
}

}  // namespace versewright
