#include "console/plan_file/posix/fixed_flags.h"

#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace versewright {

bool names_fixed_in(const std::string& dir) {
  constexpr unsigned fixed_flags = FS_APPEND_FL | FS_IMMUTABLE_FL;
  // The flags themselves, where the directory opens for reading.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    int flags = 0;
    const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (got) return (static_cast<unsigned>(flags) & fixed_flags) != 0;
  }
  // Else as statx reports them, where the file system says it does.
  struct statx info {};
  if (::statx(AT_FDCWD, dir.c_str(), 0, 0, &info) != 0) return false;
  constexpr std::uint64_t fixed_attributes = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (info.stx_attributes & info.stx_attributes_mask & fixed_attributes) != 0;
}

}  // namespace versewright
