// Preloaded into the program by the terminal tests (LD_PRELOAD): the first
// three changes of the terminal's settings that drop the keys not read
// (TCSAFLUSH, the normal end's) fail with EINTR and change nothing, as Linux
// ends one when a signal is pending once the output is drained: as many as
// the failures the program gives up after, so one that counted an
// interruption as a failure would leave the terminal with its settings.
// Every other change goes through.

#include <dlfcn.h>
#include <termios.h>

#include <cerrno>

namespace {

volatile int interrupted = 0;

}  // namespace

extern "C" int tcsetattr(int fd, int optional_actions, const struct termios* settings) {
  using real_tcsetattr = int (*)(int, int, const struct termios*);
  static const auto real = reinterpret_cast<real_tcsetattr>(::dlsym(RTLD_NEXT, "tcsetattr"));
  if (optional_actions == TCSAFLUSH && interrupted < 3) {
    interrupted = interrupted + 1;
    errno = EINTR;
    return -1;
  }
  return real(fd, optional_actions, settings);
}
