#include "console/windows/leftover_file.h"

#include <windows.h>

namespace versewright {

namespace {

SRWLOCK leftover_lock = SRWLOCK_INIT;
std::wstring leftover_name;  // empty: nothing to remove
bool ending = false;         // the control handler has run

}  // namespace

leftover_step::leftover_step() {
  ::AcquireSRWLockExclusive(&leftover_lock);
  if (ending) {
    ::ReleaseSRWLockExclusive(&leftover_lock);
    for (;;) ::Sleep(INFINITE);
  }
}

leftover_step::~leftover_step() { ::ReleaseSRWLockExclusive(&leftover_lock); }

void note_leftover(const std::wstring& name) { leftover_name = name; }

void forget_leftover() noexcept { leftover_name.clear(); }

void remove_leftover_for_exit() noexcept {
  // A step stuck for good (a network drive gone) must not keep the file: wait a
  // while for it, then go ahead.
  bool locked = false;
  for (int tries = 0; tries < 50 && !(locked = ::TryAcquireSRWLockExclusive(&leftover_lock)); ++tries) ::Sleep(10);
  // The temporary file is opened sharing delete, so it goes even while the
  // program's handle on it is open: at the latest when the process ends.
  if (!leftover_name.empty()) ::DeleteFileW(leftover_name.c_str());
  leftover_name.clear();
  ending = true;
  if (locked) ::ReleaseSRWLockExclusive(&leftover_lock);
}

}  // namespace versewright
