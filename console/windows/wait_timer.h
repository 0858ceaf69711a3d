#pragma once
// Sleeping to a deadline on Windows without the system's default 15.6 ms timer
// tick showing in the pauses.

#include <chrono>
#include <cstdint>

namespace versewright {

// The relative due time SetWaitableTimer takes for a wait of `left`: negative,
// in 100 ns units, rounded away from zero so the wait never ends early. 0 when
// nothing is left to wait.
std::int64_t relative_due_time(std::chrono::nanoseconds left);

// A high-resolution waitable timer where Windows has one (Windows 10 1803 and
// later); elsewhere an ordinary one, with the system timer raised to 1 ms for as
// long as this lives.
class wait_timer {
 public:
  using clock = std::chrono::steady_clock;

  // `try_high_resolution` false goes straight to the fallback (for its tests).
  explicit wait_timer(bool try_high_resolution = true);
  ~wait_timer();
  wait_timer(const wait_timer&) = delete;
  wait_timer& operator=(const wait_timer&) = delete;

  // Blocks until `deadline` on the monotonic clock has passed.
  void sleep_until(clock::time_point deadline);

  bool high_resolution() const { return high_resolution_; }

 private:
  void* timer_ = nullptr;  // HANDLE; null when no timer could be made
  bool high_resolution_ = false;
  bool raised_resolution_ = false;
};

}  // namespace versewright
