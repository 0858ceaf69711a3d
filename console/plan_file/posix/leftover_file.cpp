#include "console/plan_file/posix/leftover_file.h"

#include <climits>
#include <csignal>
#include <cstddef>
#include <unistd.h>

namespace versewright {

namespace {

// PATH_MAX bytes hold every name the system accepts for a file it makes.
char leftover_name[PATH_MAX];
volatile std::sig_atomic_t leftover_noted = 0;

}  // namespace

void note_leftover(const char* name) noexcept {
  std::size_t size = 0;
  while (name[size] != '\0' && size + 1 < sizeof leftover_name) {
    leftover_name[size] = name[size];
    ++size;
  }
  if (name[size] != '\0') return;
  leftover_name[size] = '\0';
  leftover_noted = 1;
}

void forget_leftover() noexcept { leftover_noted = 0; }

void remove_leftover() noexcept {
  if (!leftover_noted) return;
  leftover_noted = 0;
  ::unlink(leftover_name);
}

}  // namespace versewright
