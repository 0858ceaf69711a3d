// Preloaded into the program by the signal tests (LD_PRELOAD): right before
// each of its first VERSEWRIGHT_STOPS writes (one when unset) that hold what
// VERSEWRIGHT_STOP_BEFORE names, the program sends itself a stop: SIGTSTP, as
// a Ctrl-Z typed at that instant would, or the signal numbered
// VERSEWRIGHT_STOP_SIGNAL (SIGSTOP, say, which runs no handler). The stop
// lands after the program's last look at what its handlers noted and before
// the write reaches the system, and the write is made once the program is
// continued. What is named:
//   clear  the screen's clear (the default)
//   reset  the terminal's own colours and cursor given back
// Every other write goes straight through, the handlers' among them (the
// stop is counted before it is sent, so a handler's reset is not one).

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int number_from_environment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : otherwise;
}

std::string_view bytes_to_stop_before() {
  const char* named = std::getenv("VERSEWRIGHT_STOP_BEFORE");
  if (named != nullptr && std::strcmp(named, "reset") == 0) return "\x1b]112;";
  return "\x1b[2J";
}

volatile int stops_left = number_from_environment("VERSEWRIGHT_STOPS", 1);
const int stop_signal = number_from_environment("VERSEWRIGHT_STOP_SIGNAL", SIGTSTP);
const std::string_view stop_before = bytes_to_stop_before();

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  if (stops_left > 0 &&
      std::string_view(static_cast<const char*>(bytes), size).find(stop_before) != std::string_view::npos) {
    stops_left = stops_left - 1;
    ::kill(::getpid(), stop_signal);
  }
  return static_cast<ssize_t>(::syscall(SYS_write, fd, bytes, size));
}
