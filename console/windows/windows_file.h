#pragma once
// The plan file through the Win32 file API: bytes exactly as given (no "\n"
// turned into "\r\n"), behind the file operations the shared plan file rule
// (console/plan_file_writer.h) is made of, so an old plan survives any failure
// to write the new one here as it does on POSIX.

#include <optional>
#include <string>
#include <string_view>

#include "console/plan_file_writer.h"

namespace versewright {

// The operations on Win32 handles. Error numbers are Win32 error codes, never 0
// for a failure.
class win32_plan_file_ops final : public plan_file_ops {
 public:
  win32_plan_file_ops() = default;
  ~win32_plan_file_ops() override;
  win32_plan_file_ops(const win32_plan_file_ops&) = delete;
  win32_plan_file_ops& operator=(const win32_plan_file_ops&) = delete;

  // A directory, a link or junction, a device, or a file with several names is
  // `something_else`, written in place (a directory then fails with
  // ERROR_ACCESS_DENIED, 5).
  existing look(const std::string& name) override;
  // Beside the plan, so the final move stays within one directory and one volume;
  // named for this process, so two runs in one directory never share one.
  int create_temporary(const std::string& name, std::optional<unsigned> permissions, std::string& temporary) override;
  int open_in_place(const std::string& name) override;
  int write(std::string_view text) override;
  int sync() override;
  int close() override;
  // MoveFileEx, replacing the old plan and written through to the disk.
  int rename(const std::string& from, const std::string& to) override;
  void remove(const std::string& name) noexcept override;
  std::string describe(int error) const override;
  bool refuses_new_files(int error) const override;

 private:
  void* file_ = nullptr;  // HANDLE of the one open file
};

// Writes `text` to `name` by the shared rule on the Win32 file API.
void windows_write_file(const std::string& name, std::string_view text);

// True when `name` opens for reading. It is opened sharing everything, so a
// plan that another program has open still counts, and closed again unread. A
// directory of that name, or anything that will not open, counts as no file; a
// failed close stops.
bool windows_file_readable(const std::string& name);

}  // namespace versewright
