// The program and the shell's job control, each case in a session of its own
// on a fresh pseudo-terminal: a child that leads the session plays the shell,
// and the program's terminal handling runs in a job it starts.
//
// Sent into the background, the program stops itself by SIGTTOU until the shell
// brings it back to the foreground; where it cannot be stopped (SIGTTOU ignored
// from the start, an orphaned process group) it says so at once instead of
// trying for ever. At the normal end the keys it never read are dropped; at a
// stop they stay.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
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

#include "console/terminal/posix/terminal_keys.h"
#include "console/terminal/posix/job_control.h"
#include "console/terminal/posix/signal_handlers.h"
#include "console/terminal/posix/terminal_mode.h"

namespace versewright {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// Runs `shell` in a new process leading its own session, with a fresh
// pseudo-terminal as its controlling terminal and standard streams, `typed` on
// its keyboard. Its exit status, or -1 when it did not end within 10 s.
int in_a_session(const std::function<int()>& shell, std::string_view typed = {}) {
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
bool within_5_seconds(const std::function<bool()>& condition) {
  const auto deadline = steady::now() + 5s;
  while (!condition()) {
    if (steady::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// ==== A job in the background ====

// The job's last word on the pipe: whether stop_until_foreground said it holds
// the foreground now.
[[noreturn]] void run_job(int report, bool sigttou_ignored) {
  if (sigttou_ignored) ::signal(SIGTTOU, SIG_IGN);
  install_terminal_handling(STDOUT_FILENO, -1);
  const char held = stop_until_foreground(STDOUT_FILENO) ? 'T' : 'F';
  ::_exit(::write(report, &held, 1) == 1 ? 0 : 1);
}

// The job started in a process group of its own, as a shell starts a
// background job; `report` becomes the pipe it answers on. -1 when the pipe
// cannot be made.
pid_t start_job(int (&report)[2], bool sigttou_ignored) {
  if (::pipe(report) != 0) return -1;
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    run_job(report[1], sigttou_ignored);
  }
  ::setpgid(job, job);
  return job;
}

// The job's answer, '?' when none came within 5 s.
char answer_of(int report) {
  pollfd watch{report, POLLIN, 0};
  char answer = '?';
  if (::poll(&watch, 1, 5000) != 1 || ::read(report, &answer, 1) != 1) return '?';
  return answer;
}

// Exit statuses of the shells below.
constexpr int as_expected = 0;
constexpr int not_stopped_by_sigttou = 10;
constexpr int stopped = 11;
constexpr int no_answer = 12;
constexpr int wrong_answer = 13;

TEST(stop_until_foreground, stops_by_sigttou_in_the_background_until_fg) {
  const int result = in_a_session([] {
    int report[2];
    const pid_t job = start_job(report, false);
    if (job < 0) return 1;
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTTOU) {
      return not_stopped_by_sigttou;
    }
    // fg: the terminal to the job, then on it goes.
    ::tcsetpgrp(STDIN_FILENO, job);
    ::kill(-job, SIGCONT);
    const char answer = answer_of(report[0]);
    ::waitpid(job, &status, 0);
    return answer == '?' ? no_answer : answer == 'T' ? as_expected : wrong_answer;
  });
  EXPECT_EQ(result, as_expected);
}

TEST(stop_until_foreground, gives_up_at_once_when_sigttou_was_ignored_from_the_start) {
  const int result = in_a_session([] {
    int report[2];
    const pid_t job = start_job(report, true);
    if (job < 0) return 1;
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
      ::kill(job, SIGKILL);
      return stopped;
    }
    const char answer = answer_of(report[0]);
    if (answer == '?') ::kill(job, SIGKILL);
    return answer == '?' ? no_answer : answer == 'F' ? as_expected : wrong_answer;
  });
  EXPECT_EQ(result, as_expected);
}

TEST(stop_until_foreground, gives_up_at_once_in_an_orphaned_process_group) {
  // The job's parent ends and leaves it to init, outside the session: no shell
  // is left to continue it, and the system drops its stops.
  const int result = in_a_session([] {
    int report[2];
    if (::pipe(report) != 0) return 1;
    const pid_t parent = ::fork();
    if (parent == 0) {
      ::setpgid(0, 0);
      // Here `parent` is 0: the job waits for its parent's own pid to go.
      const pid_t own_parent = ::getpid();
      if (::fork() == 0) {
        if (!within_5_seconds([&] { return ::getppid() != own_parent; })) ::_exit(1);
        run_job(report[1], false);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(parent, &status, 0);
    const char answer = answer_of(report[0]);
    // A job still trying goes with the test.
    if (answer == '?') ::kill(-parent, SIGKILL);
    return answer == '?' ? no_answer : answer == 'F' ? as_expected : wrong_answer;
  });
  EXPECT_EQ(result, as_expected);
}

TEST(screen_lost, after_bg_then_fg_of_the_running_job_even_with_no_signal) {
  // bg continues the job in the background; fg of a job that is running only
  // hands it the terminal. The job is waiting for answers from a pipe all the
  // while: the wait ends once it holds the foreground, not before.
  constexpr int early = 14;
  const int result = in_a_session([] {
    int report[2];
    int answers[2];
    if (::pipe(report) != 0 || ::pipe(answers) != 0) return 1;
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      install_terminal_handling(STDOUT_FILENO, -1);
      ::raise(SIGCONT);  // as bg continues it, in the background
      if (::write(report[1], "R", 1) != 1) ::_exit(1);
      const bool lost = !wait_for_input(answers[0]);
      const char seen = !lost ? 'F' : holds_foreground(STDOUT_FILENO) ? 'T' : 'E';
      ::_exit(::write(report[1], &seen, 1) == 1 ? 0 : 1);
    }
    ::setpgid(job, job);
    if (answer_of(report[0]) != 'R') return no_answer;
    ::tcsetpgrp(STDIN_FILENO, job);
    const char answer = answer_of(report[0]);
    if (answer == '?') ::kill(job, SIGKILL);
    return answer == '?' ? no_answer : answer == 'E' ? early : answer == 'T' ? as_expected : wrong_answer;
  });
  EXPECT_EQ(result, as_expected);
}

// ==== The terminal's settings after a stop from outside ====

// As in_a_session, with a cue: once the session writes a byte to `cue` (the
// write end it is given), the terminal is watched until it is out of its line
// mode (no line editing, no echo), for at most 3 s, and then `keys` are typed
// on it. What the terminal showed from then on comes back in `shown`.
int in_a_session_typing_on_cue(const std::function<int(int cue)>& shell, std::string_view keys, std::string& shown) {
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
char state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos || line.rfind(')') + 2 >= line.size()) {
    return '?';
  }
  return line[line.rfind(')') + 2];
}

// Reads one byte from `fd`, going on after a signal; 0 when none came.
char next_byte_of(int fd) {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n == 0 || errno != EINTR) return 0;
  }
}

TEST(terminal_settings, stopped_by_sigstop_sent_on_with_bg_then_fg_are_taken_again_at_the_next_read) {
  // SIGSTOP runs no handler: the program's settings are still on when the
  // shell puts its own back. bg continues it in the background, where it may
  // not touch the terminal; fg of the running job only hands the terminal
  // over, with no signal. The next read must take the settings again, or
  // Left at the question would show as "^[[D" and reach the program only with Enter.
  constexpr int continued_late = 14;
  std::string shown;
  const int result = in_a_session_typing_on_cue(
      [](int cue) {
        // The shell hands the terminal over from the background, as shells do.
        ::signal(SIGTTOU, SIG_IGN);
        termios shell_mode{};
        int go[2];
        int report[2];
        if (::tcgetattr(STDIN_FILENO, &shell_mode) != 0 || ::pipe(go) != 0 || ::pipe(report) != 0) return 1;
        const pid_t job = ::fork();
        if (job == 0) {
          ::setpgid(0, 0);
          if (next_byte_of(go[0]) != 'g') ::_exit(1);
          install_terminal_handling(STDOUT_FILENO, STDIN_FILENO);
          if (::write(report[1], "R", 1) != 1) ::_exit(1);
          // Stopped, then continued in the background meanwhile: the continue
          // ends this wait once, and the job says so.
          char word = 0;
          while ((word = 0, ::read(go[0], &word, 1)) != 1) {
            if (errno != EINTR || ::write(report[1], "C", 1) != 1) ::_exit(1);
          }
          if (word != 'g' || ::write(cue, "k", 1) != 1) ::_exit(1);
          terminal_keys keys(STDIN_FILENO);
          ::alarm(6);  // no key ever comes in the terminal's line mode
          // First the notice that the screen is lost (the editor would draw it
          // again), then the key.
          int first = keys.read_key(key_source::wait::for_a_key);
          if (first == key_source::screen_lost) first = keys.read_key(key_source::wait::for_a_key);
          const int second = keys.read_key(key_source::wait::for_key_bytes);
          const int third = keys.read_key(key_source::wait::for_key_bytes);
          const char left = first == 0x1b && second == '[' && third == 'D' ? 'T' : 'F';
          ::_exit(::write(report[1], &left, 1) == 1 ? 0 : 1);
        }
        ::setpgid(job, job);
        ::tcsetpgrp(STDIN_FILENO, job);
        if (::write(go[1], "g", 1) != 1 || answer_of(report[0]) != 'R') return no_answer;
        // Stopped once it waits for the word, so the continue interrupts that wait.
        if (!within_5_seconds([job] { return state_of(job) == 'S'; })) return no_answer;
        int status = 0;
        ::kill(job, SIGSTOP);
        if (::waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) return wrong_answer;
        // As bash does when its job stops: the terminal back, with its own settings.
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_mode);
        ::kill(job, SIGCONT);  // bg
        if (answer_of(report[0]) != 'C') return continued_late;
        ::tcsetpgrp(STDIN_FILENO, job);  // fg
        if (::write(go[1], "g", 1) != 1) return 1;
        const char answer = answer_of(report[0]);
        if (answer == '?') ::kill(job, SIGKILL);
        ::waitpid(job, &status, 0);
        return answer == '?' ? no_answer : answer == 'T' ? as_expected : wrong_answer;
      },
      "\x1b[D", shown);
  EXPECT_EQ(result, as_expected);
  EXPECT_EQ(shown.find("^["), std::string::npos) << "the terminal echoed \"" << shown << "\"";
}

// ==== Keys typed and never read ====

// Keys waiting on the terminal after it is given back, or -1.
int keys_left_after(type_ahead keys) {
  return in_a_session(
      [keys] {
        install_terminal_handling(STDOUT_FILENO, STDIN_FILENO);
        int waiting = 0;
        if (!within_5_seconds([&] { return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 3; })) {
          return 100;
        }
        reset_terminal(keys);
        termios given_back{};
        if (::tcgetattr(STDIN_FILENO, &given_back) != 0 || (given_back.c_lflag & ICANON) == 0) return 101;
        return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 ? waiting : 102;
      },
      "12\r");
}

TEST(reset_terminal, at_the_normal_end_drops_the_keys_never_read) { EXPECT_EQ(keys_left_after(type_ahead::dropped), 0); }

TEST(reset_terminal, at_a_stop_leaves_them_for_the_shell) { EXPECT_EQ(keys_left_after(type_ahead::kept), 3); }

}  // namespace
}  // namespace versewright
