// Preloaded into the program by the terminal tests (LD_PRELOAD): the first
// change of the terminal's settings to the program's own (line editing off)
// meets a fault, as VERSEWRIGHT_MODE_FAULT names it:
//   sigttou  a SIGTTOU sent to the program itself just before the change is
//            made, as the terminal sends one to a process that changes it from
//            the background: its handler gives the terminal back, and the
//            change is then made all the same (in a session of its own the
//            program's process group is orphaned, so the stop itself is
//            dropped);
//   eintr    the change fails with EINTR and changes nothing, as a change
//            interrupted by a signal does.
// Every other change goes through.

#include <dlfcn.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

volatile bool faulted = false;

}  // namespace

extern "C" int tcsetattr(int fd, int optional_actions, const struct termios* settings) {
  using real_tcsetattr = int (*)(int, int, const struct termios*);
  static const auto real = reinterpret_cast<real_tcsetattr>(::dlsym(RTLD_NEXT, "tcsetattr"));
  const char* fault = std::getenv("VERSEWRIGHT_MODE_FAULT");
  if (!faulted && fault != nullptr && (settings->c_lflag & ICANON) == 0) {
    faulted = true;
    if (std::strcmp(fault, "eintr") == 0) {
      errno = EINTR;
      return -1;
    }
    if (std::strcmp(fault, "sigttou") == 0) ::kill(::getpid(), SIGTTOU);
  }
  return real(fd, optional_actions, settings);
}
