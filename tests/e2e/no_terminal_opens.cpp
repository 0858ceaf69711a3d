// Preloaded into the program by the signal tests (LD_PRELOAD): every open
// that would give the program a terminal is refused (EACCES), as for a user
// who may open neither the terminal's name nor /dev/tty, so the program draws
// through the screen's descriptor, the description it shares with the shell.
// Every other open goes through.

// Both names are defined here, so it is built without 64-bit file offsets
// (CMakeLists.txt), under which the headers name `open` open64 too.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

int open_unless_a_terminal(const char* path, int flags, mode_t mode) {
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
  if (fd < 0 || ::isatty(fd) == 0) return fd;
  ::close(fd);
  errno = EACCES;
  return -1;
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_unless_a_terminal(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_unless_a_terminal(path, flags, mode);
}
