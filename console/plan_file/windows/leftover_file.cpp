#include "console/plan_file/windows/leftover_file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "console/exit_cleanups.h"
#include "console/plan_file/windows/plan_replace.h"

namespace versewright {

namespace {

SRWLOCK leftover_lock = SRWLOCK_INIT;
// Guarded by leftover_lock. Made once and never destroyed: the control handler
// may walk it on its own thread while exit() runs the destructors.
std::vector<std::wstring>& leftover_names = *new std::vector<std::wstring>;
bool ending = false;  // the control handler has removed them; guarded too

// Under the lock. Each file gets the same tries as a removal in the run when
// `retry`: another program may hold it for a moment. One try when the system's
// deadline is near.
void remove_noted(bool retry) noexcept {
  for (const std::wstring& name : leftover_names) {
    const auto attempt = [&name]() -> DWORD { return ::DeleteFileW(name.c_str()) ? 0 : ::GetLastError(); };
    if (retry) {
      const win32_file_calls calls;
      with_retries(attempt, [&](DWORD error) { return worth_retrying(calls, error, name); }, ::Sleep);
    } else {
      attempt();
    }
  }
  leftover_names.clear();
  ending = true;
}

[[noreturn]] void never_return() {
  for (;;) ::Sleep(INFINITE);
}

}  // namespace

void no_step_once_ending() noexcept {
  if (exit_begun()) never_return();
}

leftover_step::leftover_step() {
  no_step_once_ending();
  ::AcquireSRWLockExclusive(&leftover_lock);
  // The handler may have begun while this step waited for the lock.
  if (ending || exit_begun()) {
    ::ReleaseSRWLockExclusive(&leftover_lock);
    never_return();
  }
}

leftover_step::~leftover_step() { ::ReleaseSRWLockExclusive(&leftover_lock); }

void note_leftover(const std::wstring& name) {
  if (std::find(leftover_names.begin(), leftover_names.end(), name) == leftover_names.end()) {
    leftover_names.push_back(name);
  }
}

void forget_leftover(const std::wstring& name) noexcept {
  std::erase(leftover_names, name);
}

bool remove_leftovers_for_exit(unsigned long bound_ms, bool retry) noexcept {
  // First of all: the step in progress releases the lock and takes no other,
  // so the tries below meet it free within a pause.
  begin_exit();
  const ULONGLONG give_up = ::GetTickCount64() + bound_ms;
  while (!::TryAcquireSRWLockExclusive(&leftover_lock)) {
    if (::GetTickCount64() >= give_up) return false;
    ::Sleep(10);
  }
  remove_noted(retry);
  ::ReleaseSRWLockExclusive(&leftover_lock);
  return true;
}

}  // namespace versewright
