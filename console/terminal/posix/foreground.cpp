#include "console/terminal/posix/foreground.h"

#include <cerrno>
#include <unistd.h>

#include "console/terminal/posix/handler_state.h"

namespace versewright {

bool holds_foreground() noexcept {
  using namespace handler_state;
  // No terminal kept (yet, or any more): none to lose.
  const int fd = screen_fd >= 0 ? static_cast<int>(screen_fd) : mode_fd;
  if (fd < 0) return true;
  const int saved_errno = errno;
  const pid_t group = ::tcgetpgrp(fd);
  const bool held = group >= 0 ? group == ::getpgrp() : errno == ENOTTY;
  errno = saved_errno;
  return held;
}

}  // namespace versewright
