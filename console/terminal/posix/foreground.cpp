#include "console/terminal/posix/foreground.h"

#include <cerrno>
#include <unistd.h>

#include "console/terminal/posix/terminal_state.h"

namespace versewright {

bool holds_foreground() noexcept {
  // No terminal kept (yet, or any more): none to lose.
  const int screen = terminal_state::screen_fd();
  const int fd = screen >= 0 ? screen : terminal_state::mode_fd();
  if (fd < 0) return true;
  const int saved_errno = errno;
  const pid_t group = ::tcgetpgrp(fd);
  const bool held = group >= 0 ? group == ::getpgrp() : errno == ENOTTY;
  errno = saved_errno;
  return held;
}

}  // namespace versewright
