#pragma once
// The append-only and immutable flags (chattr +a, +i) set and taken off by
// tests, straight through the ioctls. Only root may set them, and not every
// file system keeps them.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace test_support {

// Sets or clears `flag` (FS_APPEND_FL, FS_IMMUTABLE_FL) on the file or
// directory `name`: false where it could not.
inline bool set_file_flag(const std::string& name, int flag, bool on) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

}  // namespace test_support
