// Preloaded into the program by the fault tests (LD_PRELOAD): the first
// allocation after the screen is first cleared fails (std::bad_alloc), a
// failure of the kind nothing in the program expects, which only main's last
// catch reports.

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <new>
#include <string_view>

namespace {

enum : int { before_the_clear, cleared, failed };
volatile int stage = before_the_clear;

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  const auto written = static_cast<ssize_t>(::syscall(SYS_write, fd, bytes, size));
  if (stage == before_the_clear &&
      std::string_view(static_cast<const char*>(bytes), size).find("\x1b[2J") != std::string_view::npos) {
    stage = cleared;
  }
  return written;
}

void* operator new(std::size_t size) {
  using real_new = void* (*)(std::size_t);
  static const auto real = reinterpret_cast<real_new>(::dlsym(RTLD_NEXT, "_Znwm"));
  if (stage == cleared) {
    stage = failed;
    throw std::bad_alloc();
  }
  return real(size);
}
