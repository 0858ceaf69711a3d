// Preloaded into the program by the signal tests (LD_PRELOAD): the first write
// after the one that clears the screen never returns, so a test can end the
// program by a signal right after a clear, before anything else is drawn.
// Writes made meanwhile, the signal handler's, go through.

#include <sys/syscall.h>
#include <unistd.h>

#include <string_view>

namespace {

enum : int { before_the_clear, cleared, holding };
volatile int stage = before_the_clear;

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  if (stage == cleared) {
    stage = holding;
    for (;;) ::pause();
  }
  const auto written = static_cast<ssize_t>(::syscall(SYS_write, fd, bytes, size));
  if (stage == before_the_clear &&
      std::string_view(static_cast<const char*>(bytes), size).find("\x1b[2J") != std::string_view::npos) {
    stage = cleared;
  }
  return written;
}
