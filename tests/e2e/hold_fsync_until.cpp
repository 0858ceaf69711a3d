// Preloaded into the Windows program under Wine by its plan file tests
// (LD_PRELOAD): FlushFileBuffers is an fsync in Wine's own process, and this
// one returns only once the file VERSEWRIGHT_FSYNC_RELEASE names exists. The
// new plan's temporary file is then complete and still to be put in place, so
// a test can have another program take a handle on it first.

#include <unistd.h>

#include <cstdlib>

extern "C" int fsync(int) {
  const char* release = std::getenv("VERSEWRIGHT_FSYNC_RELEASE");
  while (release == nullptr || ::access(release, F_OK) != 0) ::usleep(2000);
  return 0;
}
