#include "console/posix/io.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace versewright {

signal_held::signal_held(int signal_number) noexcept
    : signal_number_(signal_number), held_(just_signal(signal_number)) {
  // One already pending before we started is not ours to drain.
  sigset_t pending;
  sigemptyset(&pending);
  was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, signal_number_) == 1;
}

signal_held::~signal_held() {
  if (!held_.held() || !drain_ || was_pending_) return;
  const sigset_t only = just_signal(signal_number_);
  const timespec no_wait{0, 0};
  while (sigtimedwait(&only, nullptr, &no_wait) < 0 && errno == EINTR) {
  }
}

void wait_ready(int fd, short events) noexcept {
  pollfd watch{fd, events, 0};
  while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
}

int write_all(int fd, std::string_view bytes) noexcept {
  const int saved_errno = errno;
  // A reader that went away shows up as EPIPE.
  signal_held guard(SIGPIPE);
  int result = 0;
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
    result = n < 0 ? errno : EIO;
    if (result == EPIPE) guard.raised();
    break;
  }
  errno = saved_errno;
  return result;
}

ssize_t read_once(int fd, void* buffer, std::size_t size) noexcept {
  const ssize_t n = ::read(fd, buffer, size);
  if (n >= 0) return n;
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? read_again : 0;
}

}  // namespace versewright
