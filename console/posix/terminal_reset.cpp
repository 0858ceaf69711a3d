#include "console/posix/terminal_reset.h"

#include <csignal>
#include <unistd.h>

namespace versewright {

namespace {

volatile std::sig_atomic_t reset_fd = -1;

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};

void write_reset() {
  const int fd = reset_fd;
  if (fd < 0) return;
  // Best effort: the terminal may already be gone, and there is nobody to tell.
  [[maybe_unused]] const auto written =
      ::write(fd, terminal_reset_sequence, sizeof terminal_reset_sequence - 1);
}

extern "C" void on_fatal_signal(int signal_number) {
  // Only async-signal-safe calls here: one write, then die of the same signal.
  write_reset();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void install_terminal_reset(int terminal_fd) {
  reset_fd = terminal_fd;
  for (int signal_number : caught_signals) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

void reset_terminal() { write_reset(); }

}  // namespace versewright
