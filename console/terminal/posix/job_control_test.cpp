// The program and the shell's job control, each case in a session of its own
// (pty_session.h).
//
// Sent into the background, the program stops itself by SIGTTOU until the shell
// brings it back to the foreground; where it cannot be stopped (SIGTTOU ignored
// or held back from the start, an orphaned process group) it says so at once
// instead of trying for ever, and stops nobody else. Sent on with bg and
// brought back with fg, it finds out it holds the foreground again while it
// waits.

#include "console/terminal/posix/job_control.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ostream>
#include <pthread.h>
#include <string>

#include "console/posix/signals_held.h"
#include "console/terminal/posix/pty_session.h"
#include "console/terminal/posix/signal_handlers.h"

namespace versewright {
namespace {

using namespace pty_session;

// ==== A job in the background ====

// SIGTTOU as the job finds it when it starts.
enum class sigttou_at_start { caught, ignored, held_back };

// The job's last word on the pipe: whether stop_until_foreground said it holds
// the foreground now.
[[noreturn]] void run_job(int report, sigttou_at_start sigttou) {
  if (sigttou == sigttou_at_start::ignored) ::signal(SIGTTOU, SIG_IGN);
  if (sigttou == sigttou_at_start::held_back) {
    const sigset_t just_sigttou = just_signal(SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &just_sigttou, nullptr);
  }
  install_terminal_handling(STDOUT_FILENO, -1);
  const char held = stop_until_foreground() ? 'T' : 'F';
  ::_exit(::write(report, &held, 1) == 1 ? 0 : 1);
}

// The job started in a process group of its own, as a shell starts a
// background job; `report` becomes the pipe it answers on. -1 when the pipe
// cannot be made.
pid_t start_job(int (&report)[2], sigttou_at_start sigttou) {
  if (::pipe(report) != 0) return -1;
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    run_job(report[1], sigttou);
  }
  ::setpgid(job, job);
  return job;
}

// SIGTTOU held back by the parent is let in again when the handlers go in:
// the job stops as one whose SIGTTOU was never held.
class stop_until_foreground_with_sigttou : public ::testing::TestWithParam<sigttou_at_start> {};

TEST_P(stop_until_foreground_with_sigttou, stops_by_sigttou_in_the_background_until_fg) {
  const sigttou_at_start sigttou = GetParam();
  const int result = in_a_session([sigttou] {
    int report[2];
    const pid_t job = start_job(report, sigttou);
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

INSTANTIATE_TEST_SUITE_P(when, stop_until_foreground_with_sigttou,
                         ::testing::Values(sigttou_at_start::caught, sigttou_at_start::held_back),
                         [](const ::testing::TestParamInfo<sigttou_at_start>& c) {
                           return std::string(c.param == sigttou_at_start::caught ? "caught" : "held_back_by_the_parent");
                         });

struct no_stop_case {
  const char* name;
  sigttou_at_start sigttou;
};

void PrintTo(const no_stop_case& c, std::ostream* os) { *os << c.name; }

class stop_until_foreground_without_sigttou : public ::testing::TestWithParam<no_stop_case> {};

TEST_P(stop_until_foreground_without_sigttou, gives_up_at_once_and_stops_nobody_in_its_process_group) {
  // The job runs under a parent of its own in the same process group, as under
  // `sh -c`: a SIGTTOU sent to the group would stop the parent, which ignores
  // nothing.
  const sigttou_at_start sigttou = GetParam().sigttou;
  const int result = in_a_session([sigttou] {
    int report[2];
    if (::pipe(report) != 0) return 1;
    const pid_t parent = ::fork();
    if (parent == 0) {
      ::setpgid(0, 0);
      const pid_t job = ::fork();
      if (job == 0) run_job(report[1], sigttou);
      int status = 0;
      ::waitpid(job, &status, 0);
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    ::setpgid(parent, parent);
    int status = 0;
    if (::waitpid(parent, &status, WUNTRACED) == parent && WIFSTOPPED(status)) {
      ::kill(-parent, SIGKILL);
      return stopped;
    }
    const char answer = answer_of(report[0]);
    return answer == '?' ? no_answer : answer == 'F' ? as_expected : wrong_answer;
  });
  EXPECT_EQ(result, as_expected);
}

INSTANTIATE_TEST_SUITE_P(when, stop_until_foreground_without_sigttou,
                         ::testing::Values(no_stop_case{"ignored_from_the_start", sigttou_at_start::ignored}),
                         [](const ::testing::TestParamInfo<no_stop_case>& c) { return std::string(c.param.name); });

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
        run_job(report[1], sigttou_at_start::caught);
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

TEST(redraw, after_bg_then_fg_of_the_running_job_even_with_no_signal) {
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
      const bool lost = wait_for_input(answers[0], nullptr, input_from::file_or_pipe) == waited::redraw;
      const char seen = !lost ? 'F' : holds_foreground() ? 'T' : 'E';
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

}  // namespace
}  // namespace versewright
