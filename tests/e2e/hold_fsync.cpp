// Preloaded into the program by the plan file tests (LD_PRELOAD): fsync never
// returns, so a test can end the program by a signal while its new plan is being
// synced, with the temporary file complete beside the old plan and the rename
// still to come. Only a signal gets the program past it.

#include <unistd.h>

extern "C" int fsync(int) {
  for (;;) ::pause();
}
