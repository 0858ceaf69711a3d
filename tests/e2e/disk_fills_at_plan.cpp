// Preloaded into the program by the fault sweep (LD_PRELOAD): the disk fills
// up during the first write to the plan file itself (Reading_Schedule.txt, not
// its temporary file): half of it lands and the rest meets ENOSPC, as on a disk
// with a few blocks left. Every later write goes through. strace's injected
// errors never let a call do part of its work; this one does, so what the
// write in place does about the bytes that landed shows.

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

bool is_the_plan(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t size = ::readlink(link, target, sizeof target - 1);
  if (size <= 0) return false;
  target[size] = '\0';
  constexpr char plan[] = "/Reading_Schedule.txt";
  const auto length = static_cast<std::size_t>(size);
  return length >= sizeof plan - 1 && std::strcmp(target + length - (sizeof plan - 1), plan) == 0;
}

// 0: the disk not yet full; 1: half of a write landed, the next call finds no
// room; 2: done, everything goes through.
int stage = 0;

}  // namespace

extern "C" ssize_t pwrite64(int fd, const void* bytes, std::size_t count, off64_t at) {
  using real_pwrite = ssize_t (*)(int, const void*, std::size_t, off64_t);
  static const auto real = reinterpret_cast<real_pwrite>(::dlsym(RTLD_NEXT, "pwrite64"));
  if (stage < 2 && is_the_plan(fd)) {
    if (stage == 1 || count < 2) {
      stage = 2;
      errno = ENOSPC;
      return -1;
    }
    stage = 1;
    return real(fd, bytes, count / 2, at);
  }
  return real(fd, bytes, count, at);
}
