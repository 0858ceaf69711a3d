#pragma once
// A shell's session for the job-control tests, on a fresh pseudo-terminal: a
// child that leads the session plays the shell, and the program's terminal
// handling runs in a job it starts. The jobs report on pipes; every wait is
// bounded.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace versewright::pty_session {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// Runs `shell` in a new process leading its own session, with a fresh
// pseudo-terminal as its controlling terminal and standard streams, `typed` on
// its keyboard. Its exit status, or -1 when it did not end within 10 s.
inline int in_a_session(const std::function<int()>& shell, std::string_view typed = {}) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(shell());
  if (!typed.empty() && ::write(master, typed.data(), typed.size()) < 0) ADD_FAILURE() << "typing failed";
  const auto deadline = steady::now() + 10s;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (steady::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(master);
      return -1;
    }
    // What the job writes on the terminal is read away, so it never waits on it.
    pollfd watch{master, POLLIN, 0};
    char buffer[256];
    if (::poll(&watch, 1, 20) > 0 && ::read(master, buffer, sizeof buffer) < 0) std::this_thread::sleep_for(5ms);
  }
  ::close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A wait for a condition, bounded.
inline bool within_5_seconds(const std::function<bool()>& condition) {
  const auto deadline = steady::now() + 5s;
  while (!condition()) {
    if (steady::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The job's answer, '?' when none came within 5 s.
inline char answer_of(int report) {
  pollfd watch{report, POLLIN, 0};
  char answer = '?';
  if (::poll(&watch, 1, 5000) != 1 || ::read(report, &answer, 1) != 1) return '?';
  return answer;
}

// Exit statuses of the shells below.
inline constexpr int as_expected = 0;
inline constexpr int not_stopped_by_sigttou = 10;
inline constexpr int stopped = 11;
inline constexpr int no_answer = 12;
inline constexpr int wrong_answer = 13;

// As in_a_session, with a cue: once the session writes a byte to `cue` (the
// write end it is given), the terminal is watched until it is out of its line
// mode (no line editing, no echo), for at most 3 s, and then `keys` are typed
// on it. What the terminal showed from then on comes back in `shown`.
inline int in_a_session_typing_on_cue(const std::function<int(int cue)>& shell, std::string_view keys, std::string& shown) {
  int cue[2];
  if (::pipe(cue) != 0) return -1;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(cue[0]);
    ::_exit(shell(cue[1]));
  }
  ::close(cue[1]);
  const auto deadline = steady::now() + 10s;
  bool typed = false;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (steady::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    pollfd watch[2] = {{master, POLLIN, 0}, {cue[0], POLLIN, 0}};
    if (::poll(watch, typed ? 1 : 2, 20) <= 0) continue;
    char buffer[256];
    if ((watch[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0 && typed) shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (!typed && (watch[1].revents & POLLIN) != 0 && ::read(cue[0], buffer, 1) == 1) {
      within_5_seconds([&] {
        termios mode{};
        return ::tcgetattr(master, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0;
      });
      typed = true;
      if (::write(master, keys.data(), keys.size()) < 0) ADD_FAILURE() << "typing failed";
    }
  }
  ::close(cue[0]);
  ::close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process's state as /proc shows it: 'S' asleep, 'T' stopped...; '?' gone.
inline char state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos || line.rfind(')') + 2 >= line.size()) {
    return '?';
  }
  return line[line.rfind(')') + 2];
}

// Reads one byte from `fd`, going on after a signal; 0 when none came.
inline char next_byte_of(int fd) {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n == 0 || errno != EINTR) return 0;
  }
}

}  // namespace versewright::pty_session
