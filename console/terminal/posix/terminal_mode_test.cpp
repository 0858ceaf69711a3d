// The terminal's settings kept and given back: taken again at the next read
// after a stop from outside, given back by a signal that comes right after the
// first change, and the keys never read dropped at the normal end but left for
// the shell at a stop.

#include "console/terminal/posix/give_back.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "console/posix/signals_held.h"
#include "console/terminal/posix/job_control.h"
#include "console/terminal/posix/pty_session.h"
#include "console/terminal/posix/signal_handlers.h"
#include "console/terminal/posix/terminal_keys.h"

namespace versewright {
namespace {

using namespace pty_session;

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
          if (first == key_source::screen_to_redraw) first = keys.read_key(key_source::wait::for_a_key);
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

// ==== A signal right after the first change ====

TEST(terminal_settings, given_back_by_sigterm_that_comes_right_after_the_first_change) {
  // SIGTERM waits, held back, while the first look takes the terminal; it
  // comes the moment it is let in. The terminal must be as the shell had it.
  constexpr int not_taken = 14;
  constexpr int not_killed = 15;
  constexpr int left_raw = 16;
  const int result = in_a_session([] {
    termios shell_settings{};
    if (::tcgetattr(STDIN_FILENO, &shell_settings) != 0 || (shell_settings.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO)) {
      return 1;
    }
    const pid_t job = ::fork();
    if (job == 0) {
      install_terminal_handling(STDOUT_FILENO, STDIN_FILENO);
      signals_held sigterm(just_signal(SIGTERM));
      ::kill(::getpid(), SIGTERM);
      look_at_terminal(before::reading);
      termios taken{};
      if (::tcgetattr(STDIN_FILENO, &taken) != 0 || (taken.c_lflag & (ICANON | ECHO)) != 0) ::_exit(not_taken);
      sigterm.release();
      ::_exit(not_killed);
    }
    int status = 0;
    ::waitpid(job, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) return not_killed;
    termios after{};
    if (::tcgetattr(STDIN_FILENO, &after) != 0 || (after.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO)) return left_raw;
    return as_expected;
  });
  EXPECT_EQ(result, as_expected);
}

// ==== Keys typed and never read ====

// Keys waiting on the terminal after it is given back (`times` over), or -1.
int keys_left_after(type_ahead keys, int times = 1) {
  return in_a_session(
      [keys, times] {
        install_terminal_handling(STDOUT_FILENO, STDIN_FILENO);
        look_at_terminal(before::reading);
        int waiting = 0;
        if (!within_5_seconds([&] { return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 3; })) {
          return 100;
        }
        for (int time = 0; time < times; ++time) give_back(keys, true);
        termios given_back{};
        if (::tcgetattr(STDIN_FILENO, &given_back) != 0 || (given_back.c_lflag & ICANON) == 0) return 101;
        return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 ? waiting : 102;
      },
      "12\r");
}

TEST(give_back_for_good, at_the_normal_end_drops_the_keys_never_read) { EXPECT_EQ(keys_left_after(type_ahead::dropped), 0); }

TEST(give_back_for_good, at_a_stop_leaves_them_for_the_shell) { EXPECT_EQ(keys_left_after(type_ahead::kept), 3); }

// Given back twice (a stop's report gives back again after it): the second
// time changes nothing, and what the first left stays.
TEST(give_back_for_good, twice_is_once) {
  EXPECT_EQ(keys_left_after(type_ahead::kept, 2), 3);
  EXPECT_EQ(keys_left_after(type_ahead::dropped, 2), 0);
}

}  // namespace
}  // namespace versewright
