#include "console/windows/windows_file.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "console/windows/win32_error.h"

namespace versewright {

namespace {

// ==== Names ====

// Narrow names are in the ANSI code page, as everywhere else in a Windows
// program's narrow strings (std::filesystem::path::string() included).
std::wstring wide_name(const std::string& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
  return wide;
}

// Beside the plan, so the final move stays within one directory and one volume;
// named for this process, so two runs in one directory never share one.
std::wstring temporary_name(const std::wstring& name) {
  return name + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
}

// ==== Win32 file operations ====

class win32_files final : public file_system {
 public:
  entry look_up(const std::wstring& name) override {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return ::GetLastError() == ERROR_FILE_NOT_FOUND ? entry::missing : entry::other;
    }
    constexpr DWORD not_a_plain_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return (attributes & not_a_plain_file) != 0 ? entry::other : entry::ordinary_file;
  }

  handle create(const std::wstring& name) override {
    // Binary by nature: WriteFile never turns "\n" into "\r\n".
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
  }

  bool write(handle file, std::string_view bytes) override {
    // One WriteFile for a whole plan; a disk file takes all of it or fails.
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
      if (written == 0) {
        ::SetLastError(ERROR_WRITE_FAULT);
        return false;
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

  bool flush(handle file) override { return ::FlushFileBuffers(file) != 0; }
  bool close(handle file) override { return ::CloseHandle(file) != 0; }

  bool replace(const std::wstring& from, const std::wstring& to) override {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  bool remove(const std::wstring& name) override { return ::DeleteFileW(name.c_str()) != 0; }
  unsigned long last_error() override { return ::GetLastError(); }
};

// ==== Writing the plan ====

// Writes `text` to the open `file` and closes it; on failure the file is closed
// all the same and the stop says which step failed.
void fill_and_close(file_system& files, file_system::handle file, const std::string& name, std::string_view text,
                    bool flush) {
  std::optional<plan_file_step> failed;
  unsigned long error = 0;
  if (!files.write(file, text)) {
    failed = plan_file_step::write;
  } else if (flush && !files.flush(file)) {
    failed = plan_file_step::flush;
  }
  if (failed) {
    error = files.last_error();
    files.close(file);
    throw plan_file_stop(*failed, name, error);
  }
  if (!files.close(file)) throw plan_file_stop(plan_file_step::close, name, files.last_error());
}

}  // namespace

file_system& win32_file_system() {
  static win32_files files;
  return files;
}

program_stop plan_file_stop(plan_file_step step, const std::string& name, unsigned long error) {
  if (step == plan_file_step::create || step == plan_file_step::replace) {
    const int status = error == 0 ? exit_write_failed : static_cast<int>(error);
    const char* what = step == plan_file_step::create ? "cannot create " : "cannot replace ";
    return win32_error_stop(status, what + name, error);
  }
  const char* what = step == plan_file_step::close ? "cannot close " : "cannot write ";
  return win32_error_stop(exit_write_failed, what + name, error);
}

void write_plan_file(file_system& files, const std::string& name, std::string_view text) {
  const std::wstring target = wide_name(name);
  if (files.look_up(target) == file_system::entry::other) {
    file_system::handle file = files.create(target);
    if (file == nullptr) throw plan_file_stop(plan_file_step::create, name, files.last_error());
    fill_and_close(files, file, name, text, false);
    return;
  }

  const std::wstring temporary = temporary_name(target);
  file_system::handle file = files.create(temporary);
  if (file == nullptr) throw plan_file_stop(plan_file_step::create, name, files.last_error());
  try {
    fill_and_close(files, file, name, text, true);
  } catch (const program_stop&) {
    files.remove(temporary);
    throw;
  }
  if (!files.replace(temporary, target)) {
    const unsigned long error = files.last_error();
    files.remove(temporary);
    throw plan_file_stop(plan_file_step::replace, name, error);
  }
}

bool windows_file_readable(const std::string& name) {
  HANDLE file = ::CreateFileW(wide_name(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (!::CloseHandle(file)) throw plan_file_stop(plan_file_step::close, name, ::GetLastError());
  return true;
}

}  // namespace versewright
