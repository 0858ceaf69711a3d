#include "console/plan_file/posix/fixed_flags.h"

#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace versewright {

namespace {

// The flags themselves, where `name` opens for reading (`kind`: O_DIRECTORY
// for a directory); else as statx reports them, where the file system says it
// does.
bool marked_fixed(const std::string& name, int kind) {
  constexpr unsigned fixed_flags = FS_APPEND_FL | FS_IMMUTABLE_FL;
  const int fd = ::open(name.c_str(), O_RDONLY | kind | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    int flags = 0;
    const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (got) return (static_cast<unsigned>(flags) & fixed_flags) != 0;
  }
  struct statx info {};
  if (::statx(AT_FDCWD, name.c_str(), 0, 0, &info) != 0) return false;
  constexpr std::uint64_t fixed_attributes = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (info.stx_attributes & info.stx_attributes_mask & fixed_attributes) != 0;
}

}  // namespace

bool names_fixed_in(const std::string& dir) { return marked_fixed(dir, O_DIRECTORY); }

bool bytes_fixed_in(const std::string& name) { return marked_fixed(name, 0); }

}  // namespace versewright
