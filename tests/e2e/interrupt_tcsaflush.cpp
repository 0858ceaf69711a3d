// Preloaded into the program by the terminal tests (LD_PRELOAD): the first
// change of the terminal's settings that drops the keys not read (TCSAFLUSH,
// the normal end's) fails with EINTR and changes nothing, as Linux ends it
// when a signal is pending once the output is drained. Every other change goes
// through.

#include <dlfcn.h>
#include <termios.h>

#include <cerrno>

namespace {

volatile bool interrupted_once = false;

}  // namespace

extern "C" int tcsetattr(int fd, int optional_actions, const struct termios* settings) {
  using real_tcsetattr = int (*)(int, int, const struct termios*);
  static const auto real = reinterpret_cast<real_tcsetattr>(::dlsym(RTLD_NEXT, "tcsetattr"));
  if (optional_actions == TCSAFLUSH && !interrupted_once) {
    interrupted_once = true;
    errno = EINTR;
    return -1;
  }
  return real(fd, optional_actions, settings);
}
