#include "console/posix/terminal_keys.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/posix/terminal_reset.h"

namespace versewright {

int terminal_keys::read_key() {
  if (pos_ < len_) return buffer_[pos_++];
  if (ended_) return end_of_input;

  // The notices are looked at with their signals held back and the wait lets
  // them in atomically (ppoll), so a stop that lands just before the wait still
  // wakes it and the prompt is drawn again at once.
  sigset_t notices;
  sigemptyset(&notices);
  for (int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH}) sigaddset(&notices, signal_number);
  for (;;) {
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &notices, &previous);
    if (take_resumed()) {
      ::sigprocmask(SIG_SETMASK, &previous, nullptr);
      return resumed;
    }
    if (take_resized()) {
      ::sigprocmask(SIG_SETMASK, &previous, nullptr);
      return resized;
    }
    pollfd watch{input_fd_, POLLIN, 0};
    const int ready = ::ppoll(&watch, 1, nullptr, &previous);
    const int wait_error = errno;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ready < 0) {
      if (wait_error == EINTR) continue;
      ended_ = true;
      return end_of_input;
    }
    // Readable, at end of input or hung up: the read tells which.
    const ssize_t n = ::read(input_fd_, buffer_, sizeof buffer_);
    if (n > 0) {
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
      return buffer_[pos_++];
    }
    // Interrupted, or a non-blocking terminal that had nothing after all.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // The end of input, or a read error, which leaves nothing more to read.
    ended_ = true;
    return end_of_input;
  }
}

int terminal_keys::columns() {
  struct winsize size {};
  if (::ioctl(screen_fd_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace versewright
