#include "console/terminal/windows/wait_timer.h"

#include <windows.h>
#include <mmsystem.h>

// Windows 10 1803 knows the flag; older headers do not, and older Windows refuse
// it, which the constructor takes as the sign to fall back.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace versewright {

namespace {

using ticks_100ns = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

unsigned begin_period(unsigned period_ms) { return ::timeBeginPeriod(period_ms); }
unsigned end_period(unsigned period_ms) { return ::timeEndPeriod(period_ms); }

constexpr unsigned fine_period_ms = 1;

}  // namespace

std::int64_t relative_due_time(std::chrono::nanoseconds left) {
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  return -std::chrono::ceil<ticks_100ns>(left).count();
}

timer_period_calls system_timer_period() { return {begin_period, end_period}; }

wait_timer::wait_timer(bool try_high_resolution, timer_period_calls period) : period_(period) {
  if (try_high_resolution) {
    timer_ = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  }
  high_resolution_ = timer_ != nullptr;
  if (timer_ == nullptr) timer_ = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

wait_timer::~wait_timer() {
  relax();
  if (timer_ != nullptr) ::CloseHandle(timer_);
}

void wait_timer::relax() noexcept {
  if (!period_raised_) return;
  period_.end(fine_period_ms);
  period_raised_ = false;
}

void wait_timer::sleep_until(clock::time_point deadline) {
  // Waits again after an early wake: the timer runs on the interrupt clock, the
  // deadline on the performance counter, and the two may disagree by a hair.
  for (;;) {
    const std::int64_t due = relative_due_time(deadline - clock::now());
    if (due == 0) return;
    if (!high_resolution_ && !period_raised_) {
      period_raised_ = period_.begin(fine_period_ms) == TIMERR_NOERROR;
    }
    LARGE_INTEGER when;
    when.QuadPart = due;
    if (timer_ != nullptr && ::SetWaitableTimer(timer_, &when, 0, nullptr, nullptr, FALSE) &&
        ::WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0) {
      continue;
    }
    // No timer to wait on: whole milliseconds, rounded up.
    ::Sleep(static_cast<DWORD>((-due + 9'999) / 10'000));
  }
}

}  // namespace versewright
