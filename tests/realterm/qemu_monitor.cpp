/*
 * Talks to the monitor as a strict exchange over one stream socket: a line goes out, then bytes
 * are gathered until they end in the prompt. The constructor reads the greeting the same way, so
 * each command starts with the previous prompt already consumed.
 */
#include "realterm/qemu_monitor.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace realterm {

namespace {

constexpr std::string_view prompt = "(qemu) ";

// Never negative, because poll takes a negative timeout as waiting forever.
int milliseconds_until(qemu_monitor::clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - qemu_monitor::clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

qemu_monitor::qemu_monitor(const std::string& socket_path, clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero, which the copy below includes.
  if (socket_path.size() >= sizeof address.sun_path) throw std::runtime_error("monitor socket path too long");
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  for (;;) {
    // Each attempt takes a new socket, since a socket's state after a failed connect is
    // unspecified.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    // Saved first, as close may overwrite errno.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (clock::now() >= deadline) {
      throw std::runtime_error("no QEMU monitor at " + socket_path + ": " + std::strerror(error));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  read_to_prompt(deadline);
}

qemu_monitor::~qemu_monitor() {
  if (fd_ >= 0) ::close(fd_);
}

std::string qemu_monitor::command(const std::string& line, clock::time_point deadline) {
  const std::string text = line + "\n";
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would kill
    // the process. A short send continues from where it stopped.
    const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the QEMU monitor closed");
    sent += static_cast<std::size_t>(n);
  }
  return read_to_prompt(deadline);
}

std::string qemu_monitor::read_to_prompt(clock::time_point deadline) {
  std::string answer;
  // Tests the end of everything gathered so far, so a prompt split between two reads is still
  // found.
  while (answer.size() < prompt.size() || answer.compare(answer.size() - prompt.size(), prompt.size(), prompt) != 0) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds_until(deadline));
    // An interrupted wait starts again with only the time that is left, so signals cannot extend
    // the deadline.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) throw std::runtime_error("the QEMU monitor did not answer in time");
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the QEMU monitor closed");
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  answer.resize(answer.size() - prompt.size());
  return answer;
}

}  // namespace realterm
