#include "console/terminal/posix/signal_handlers.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <pthread.h>

#include "console/exit_cleanups.h"
#include "console/posix/signals_held.h"
#include "console/terminal/posix/foreground.h"
#include "console/terminal/posix/give_back.h"
#include "console/terminal/posix/terminal_state.h"

namespace versewright {

namespace {

// Every signal whose default action ends the process, the core-dumping ones too.
constexpr int fatal_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void set_handler(int signal_number, void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  // Everything else waits while a handler runs; no SA_RESTART, so a blocking read
  // or sleep returns EINTR and the flow sees what happened.
  sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void set_default(int signal_number) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// Let in for the raise that follows; the handler's return sets the mask from
// before it again.
void unblock(int signal_number) noexcept {
  const sigset_t just_this = just_signal(signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
}

// ==== Handlers ====

extern "C" void on_fatal_signal(int signal_number) {
  // What was registered to go with the program (a plan's temporary file on its
  // way to the disk) goes first of all: nothing the terminal does may keep it.
  run_exit_cleanups({});
  give_back(type_ahead::kept, false);
  set_default(signal_number);
  unblock(signal_number);
  ::raise(signal_number);  // NOLINT(cert-err33-c): fails only for a number that is no signal
}

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  give_back(type_ahead::kept, false);
  // A write of the flow's that this stop landed just before goes on once the
  // program is continued, maybe in the background: it goes nowhere, and the
  // next look draws it again with the rest (terminal_state.h).
  terminal_state::park_flow_fd();
  const auto stopped_at = terminal_state::monotonic_now();
  // Stop by the very signal that came, so the shell reports the real reason.
  set_default(signal_number);
  unblock(signal_number);
  ::raise(signal_number);  // NOLINT(cert-err33-c): fails only for a number that is no signal
  // Continued (or never stopped: an orphaned process group ignores stops).
  set_handler(signal_number, on_stop_signal);
  terminal_state::add_time_stopped(terminal_state::monotonic_now() - stopped_at);
  // The flow takes the terminal again at its next look (job_control.h).
  terminal_state::note_for_the_flow();
  errno = saved_errno;
}

// Also after a SIGSTOP, which runs no handler: the shell may have written over
// the screen and set the terminal as it likes. Continued in the background, a
// write of the flow's that the SIGSTOP landed just before goes nowhere, as
// after a stop of ours; in the foreground it may go out, the screen being
// drawn again anyway (and the normal end's reset must reach it).
extern "C" void on_continue(int) {
  if (!holds_foreground()) terminal_state::park_flow_fd();
  terminal_state::note_for_the_flow();
}

extern "C" void on_resize(int) { terminal_state::note_for_the_flow(); }

bool ignored_at_start(int signal_number) {
  struct sigaction previous {};
  return ::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

}  // namespace

void install_terminal_handling(int terminal_fd, int settings_fd) {
  terminal_state::keep(terminal_fd, settings_fd);

  // Every signal caught here is let in as well: a parent may hand over a mask
  // that blocks some (SIGWINCH, SIGCONT), and then resizes and continues
  // would go unseen, and a stop or Ctrl-C would wait.
  sigset_t handled;
  sigemptyset(&handled);
  const auto catch_it = [&handled](int signal_number, void (*handler)(int)) {
    set_handler(signal_number, handler);
    sigaddset(&handled, signal_number);
  };
  for (int signal_number : fatal_signals) {
    if (!ignored_at_start(signal_number)) catch_it(signal_number, on_fatal_signal);
  }
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    if (!ignored_at_start(signal_number)) catch_it(signal_number, on_fatal_signal);
  }
#endif
  for (int signal_number : stop_signals) {
    if (!ignored_at_start(signal_number)) catch_it(signal_number, on_stop_signal);
  }
  catch_it(SIGCONT, on_continue);
  catch_it(SIGWINCH, on_resize);
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

}  // namespace versewright
