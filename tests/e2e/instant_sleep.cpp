// Preloaded into the program by the fault sweep (LD_PRELOAD): every pause ends
// at once, so a whole run takes a fraction of a second instead of twenty. Each
// sleep still goes to the kernel, with nothing left to wait for, so the run
// makes the same system calls as a real one and the sweep can fail each of
// them or send a signal there.

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern "C" int clock_nanosleep(clockid_t clock, int, const timespec*, timespec* remaining) {
  const timespec none{0, 0};
  if (::syscall(SYS_clock_nanosleep, clock, 0, &none, remaining) == 0) return 0;
  return errno;
}
