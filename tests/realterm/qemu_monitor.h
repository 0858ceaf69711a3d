#pragma once
// QEMU's human monitor over its Unix socket (`-monitor unix:PATH,server=on,wait=off`):
// one command at a time, its answer read up to the next "(qemu) " prompt. Every
// call has a deadline, so a QEMU that stops answering ends the check, not hangs it.

#include <chrono>
#include <string>

namespace realterm {

class qemu_monitor {
 public:
  using clock = std::chrono::steady_clock;

  // Connects, trying again until the deadline while QEMU has not made the
  // socket yet, and reads the greeting; throws std::runtime_error on failure.
  qemu_monitor(const std::string& socket_path, clock::time_point deadline);
  ~qemu_monitor();
  qemu_monitor(const qemu_monitor&) = delete;
  qemu_monitor& operator=(const qemu_monitor&) = delete;

  // Sends one command line and returns what QEMU answered before its prompt.
  std::string command(const std::string& line, clock::time_point deadline);

 private:
  std::string read_to_prompt(clock::time_point deadline);
  int fd_ = -1;
};

}  // namespace realterm
