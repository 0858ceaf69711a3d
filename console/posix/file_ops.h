#pragma once
// The plan file on a real file system, every step checked.

#include <string>
#include <string_view>

#include "console/plan_file_writer.h"

namespace versewright {

// True when `name` opens for reading. A directory of that name, or anything that
// will not open, counts as no file. Nothing is read, and a FIFO with no writer
// does not hold it up; a failed close stops.
bool posix_file_readable(const std::string& name);

// The file operations of console/plan_file_writer.h on POSIX descriptors.
class posix_plan_file_ops final : public plan_file_ops {
 public:
  posix_plan_file_ops() = default;
  ~posix_plan_file_ops() override;
  posix_plan_file_ops(const posix_plan_file_ops&) = delete;
  posix_plan_file_ops& operator=(const posix_plan_file_ops&) = delete;

  existing look(const std::string& name) override;
  int create_temporary(const std::string& name, std::optional<unsigned> permissions, std::string& temporary) override;
  int open_in_place(const std::string& name) override;
  int write(std::string_view text) override;
  int sync() override;
  int close() override;
  int rename(const std::string& from, const std::string& to) override;
  void remove(const std::string& name) noexcept override;
  std::string describe(int error) const override;
  bool refuses_new_files(int error) const override;

 private:
  int fd_ = -1;
};

// Writes `text` to `name` by the replace-or-write-in-place rule, stopping on any
// failure with the statuses the rule gives.
void posix_write_file(const std::string& name, std::string_view text);

}  // namespace versewright
