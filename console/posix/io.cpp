#include "console/posix/io.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace versewright {

namespace {

// Holds SIGPIPE back for the lifetime of one write, so that a reader who went
// away shows up as EPIPE. Only a SIGPIPE that became pending during our own
// failed write is drained; any other stays pending and is delivered when the
// old mask comes back.
class sigpipe_held {
 public:
  sigpipe_held() noexcept {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    held_ = pthread_sigmask(SIG_BLOCK, &pipe_only, &previous_) == 0;
    // One already pending before we started is not ours to drain.
    was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~sigpipe_held() {
    if (!held_) return;
    if (drain_ && !was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  sigpipe_held(const sigpipe_held&) = delete;
  sigpipe_held& operator=(const sigpipe_held&) = delete;

  void broken_pipe() noexcept { drain_ = true; }

 private:
  sigset_t previous_{};
  bool held_ = false;
  bool was_pending_ = false;
  bool drain_ = false;
};

}  // namespace

void wait_ready(int fd, short events) noexcept {
  pollfd watch{fd, events, 0};
  while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
}

int write_all(int fd, std::string_view bytes) noexcept {
  const int saved_errno = errno;
  sigpipe_held guard;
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
    if (result == EPIPE) guard.broken_pipe();
    break;
  }
  errno = saved_errno;
  return result;
}

ssize_t read_some(int fd, char* buffer, std::size_t size) noexcept {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_ready(fd, POLLIN);
      continue;
    }
    return -1;
  }
}

}  // namespace versewright
