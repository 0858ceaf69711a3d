#include "console/exit_cleanups.h"

#include <atomic>
#include <cstddef>

namespace versewright {

namespace {

// A fixed table, constant-initialised and never destroyed, so that a handler
// can walk it at any moment of the program's life, exit() included.
constexpr std::size_t room = 8;
std::atomic<exit_cleanup> cleanups[room]{};
static_assert(std::atomic<exit_cleanup>::is_always_lock_free, "a signal handler reads these");
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

}  // namespace

bool register_exit_cleanup(exit_cleanup cleanup) noexcept {
  for (std::atomic<exit_cleanup>& slot : cleanups) {
    exit_cleanup empty = nullptr;
    if (slot.compare_exchange_strong(empty, cleanup) || empty == cleanup) return true;
  }
  return false;
}

void begin_exit() noexcept { ending = true; }

bool exit_begun() noexcept { return ending; }

void run_exit_cleanups(exit_deadline deadline) noexcept {
  begin_exit();
  for (const std::atomic<exit_cleanup>& slot : cleanups) {
    const exit_cleanup cleanup = slot.load();
    if (cleanup == nullptr) return;
    cleanup(deadline);
  }
}

}  // namespace versewright
