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

// How the timer asks for the system's fine timer period and gives it back
// (timeBeginPeriod and timeEndPeriod; a test counts the calls instead).
struct timer_period_calls {
  unsigned (*begin)(unsigned period_ms);
  unsigned (*end)(unsigned period_ms);
};
timer_period_calls system_timer_period();

// A high-resolution waitable timer where Windows has one (Windows 10 1803 and
// later). Elsewhere an ordinary one, with the system timer raised to 1 ms from
// the first wait of a pause until relax(): the raise costs power, and before
// Windows 10 2004 it holds for every program on the machine, so it is not kept
// while the program waits for the user.
class wait_timer {
 public:
  using clock = std::chrono::steady_clock;

  // `try_high_resolution` false goes straight to the fallback (for its tests).
  explicit wait_timer(bool try_high_resolution = true, timer_period_calls period = system_timer_period());
  ~wait_timer();
  wait_timer(const wait_timer&) = delete;
  wait_timer& operator=(const wait_timer&) = delete;

  // Blocks until `deadline` on the monotonic clock has passed.
  void sleep_until(clock::time_point deadline);
  // The pause is over: gives the fine timer period back, if it was raised.
  void relax() noexcept;

  bool high_resolution() const { return high_resolution_; }

 private:
  void* timer_ = nullptr;  // HANDLE; null when no timer could be made
  bool high_resolution_ = false;
  timer_period_calls period_;
  bool period_raised_ = false;
};

}  // namespace versewright
