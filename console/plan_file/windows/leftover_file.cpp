#include "console/plan_file/windows/leftover_file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "console/plan_file/windows/plan_replace.h"

namespace versewright {

namespace {

SRWLOCK leftover_lock = SRWLOCK_INIT;
std::vector<std::wstring> leftover_names;  // guarded by leftover_lock
bool ending = false;                       // the control handler has run; guarded too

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

}  // namespace

leftover_step::leftover_step() {
  ::AcquireSRWLockExclusive(&leftover_lock);
  if (ending) {
    ::ReleaseSRWLockExclusive(&leftover_lock);
    for (;;) ::Sleep(INFINITE);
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
