#pragma once
// Descriptors for the POSIX console's tests: a standard descriptor swapped for
// another for a while, and a pseudo-terminal to stand for the user's terminal.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace versewright {

// Puts `fd` in place of a standard descriptor for as long as it lives.
class standard_descriptor_swap {
 public:
  standard_descriptor_swap(int standard_fd, int fd) : standard_fd_(standard_fd), saved_(::dup(standard_fd)) {
    std::fflush(nullptr);
    ::dup2(fd, standard_fd_);
  }
  ~standard_descriptor_swap() {
    ::dup2(saved_, standard_fd_);
    ::close(saved_);
  }
  standard_descriptor_swap(const standard_descriptor_swap&) = delete;
  standard_descriptor_swap& operator=(const standard_descriptor_swap&) = delete;

 private:
  int standard_fd_;
  int saved_;
};

// A pseudo-terminal, both ends, closed with it.
class pseudo_terminal {
 public:
  pseudo_terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~pseudo_terminal() {
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
  }
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  bool opened() const { return master_ >= 0 && terminal_ >= 0; }
  int master() const { return master_; }
  int terminal() const { return terminal_; }

  // What was written on the terminal and is there to read now.
  std::string written() const {
    std::string got;
    std::array<char, 256> buffer{};
    pollfd watch{master_, POLLIN, 0};
    while (::poll(&watch, 1, 0) == 1 && (watch.revents & POLLIN) != 0) {
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n <= 0) break;
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

}  // namespace versewright
