#pragma once
// The plan file on a real file system, every step checked.

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/plan_file/plan_file_writer.h"
#include "console/posix/signals_held.h"

namespace versewright {

// True when `name` opens for reading. A directory of that name, or anything that
// will not open, counts as no file. Nothing is read, and a FIFO with no writer
// does not hold it up; a failed close stops.
bool posix_file_readable(const std::string& name);

// How the plan itself is opened to be written in place, beyond what every open
// of it adds (O_NONBLOCK, O_NOCTTY, O_CLOEXEC). An ordinary file is first asked
// for with O_RDWR in its place, to keep its old bytes; this open answers
// wherever that is refused.
inline constexpr int in_place_open_flags = O_WRONLY | O_CREAT;

// The plan file's operations (plan_file_ops) on POSIX descriptors. take_over
// gives the temporary file the old file's owner, group, permission bits and
// extended attributes (extended_attributes.h); the temporary file
// is noted for removal at a fatal signal while it exists (leftover_file.h); a
// write past the file-size limit fails with EFBIG instead of ending the
// program by SIGXFSZ.

class posix_plan_file_ops final : public plan_file_ops {
 public:
  posix_plan_file_ops() = default;
  ~posix_plan_file_ops() override;
  posix_plan_file_ops(const posix_plan_file_ops&) = delete;
  posix_plan_file_ops& operator=(const posix_plan_file_ops&) = delete;

  existing look(const std::string& name) override;
  // Asks without opening anything for writing (such an open would copy the
  // plan up from an overlay's lower layer, show as a write to inotify watchers
  // and break leases): a directory in its place, the kernel's access check by
  // the IDs and capabilities the open goes by (permission bits and ACLs with
  // root's override, a read-only mount, an immutable file), and the file's own
  // append-only flag.
  int write_refusal(const std::string& name) override;
  // Asks the kernel whether this user may write and search the directory, as a
  // create there needs: the permission bits and ACLs with root's override, an
  // immutable directory, a read-only mount.
  int create_refusal(const std::string& name) override;
  int create_temporary(const std::string& name, const existing& old, std::string& temporary) override;
  int take_over(const existing& old) override;
  int open_in_place(const std::string& name, std::optional<std::uint64_t>& length) override;
  int reopen_in_place() override;
  int read(std::size_t size, std::string& bytes) override;
  int reserve(std::size_t size) override;
  int write(std::string_view text, std::uint64_t at) override;
  int truncate(std::size_t size) override;
  int sync() override;
  int close() override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& name) noexcept override;
  void sync_directory(const std::string& name) noexcept override;
  std::string describe(int error) const override;
  bool may_write_in_place_after(step at, int error) const override;
  bool cannot_reserve(int error) const override;
  bool try_again_after(int error, unsigned tries) override;
  // Every signal that can be held, and only for an ordinary file.
  void hold_signals() override;
  void release_signals() override;

 private:
  int fd_ = -1;
  bool regular_ = false;  // the open file is an ordinary file, with a length
  bool readable_ = false;  // and open for reading too
  // The file open_in_place opened, to open it again after a failed close.
  std::string in_place_name_;
  dev_t in_place_device_ = 0;
  ino_t in_place_inode_ = 0;
  std::optional<signals_held> holding_;  // from hold_signals to release_signals
};

// write_plan_file over these operations.
void posix_write_file(const std::string& name, std::string_view text);

// check_plan_file over these operations.
void posix_check_file(const std::string& name);

}  // namespace versewright
