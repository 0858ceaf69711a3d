#include "console/posix/io.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "console/posix/signal_as_error.h"

namespace versewright {

void wait_ready(int fd, short events) noexcept {
  pollfd watch{fd, events, 0};
  // Hang-ups and errors wake this too; the caller's retried call reports them.
  while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
}

namespace {

// write_all's loop, with SIGPIPE held for as long as it runs.
int write_all_held(int fd, std::string_view bytes) noexcept {
  // A reader that went away shows up as EPIPE.
  signal_as_error guard(SIGPIPE);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_ready(fd, POLLOUT);
      continue;
    }
    const int error = n < 0 ? errno : EIO;
    if (error == EPIPE) guard.raised();
    return error;
  }
  return 0;
}

}  // namespace

int write_all(int fd, std::string_view bytes) noexcept {
  const int saved_errno = errno;
  const int result = write_all_held(fd, bytes);
  // After the guard's end, which may change errno as it takes our SIGPIPE off.
  errno = saved_errno;
  return result;
}

ssize_t read_once(int fd, void* buffer, std::size_t size) noexcept {
  const ssize_t n = ::read(fd, buffer, size);
  if (n >= 0) return n;
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? read_again : 0;
}

}  // namespace versewright
