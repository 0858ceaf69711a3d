#include "console/windows/console_restore.h"

#include <windows.h>

#include <atomic>

#include "console/windows/leftover_file.h"

namespace versewright {

namespace {

SRWLOCK change_lock = SRWLOCK_INIT;
console_startup saved;
bool installed = false;
std::atomic<bool> ending{false};  // the control handler has restored the console for good

void put_back() noexcept {
  if (!installed) return;
  // Best effort: a console that is going away has nobody left to tell.
  ::SetConsoleTextAttribute(saved.screen, saved.attributes);
  const CONSOLE_CURSOR_INFO cursor{saved.cursor_size, TRUE};
  ::SetConsoleCursorInfo(saved.screen, &cursor);
  if (saved.output_mode_known) ::SetConsoleMode(saved.screen, saved.output_mode);
  if (saved.input != nullptr) ::SetConsoleMode(saved.input, saved.input_mode);
}

BOOL WINAPI on_console_event(DWORD event) {
  // A console write stuck for good (a window being closed) must not keep the
  // console unrestored: wait a while for the change in progress, then go ahead.
  bool locked = false;
  for (int tries = 0; tries < 50 && !(locked = ::TryAcquireSRWLockExclusive(&change_lock)); ++tries) ::Sleep(10);
  put_back();
  ending = true;
  if (locked) ::ReleaseSRWLockExclusive(&change_lock);
  // A plan's temporary file on its way to the disk goes with the program.
  remove_leftover_for_exit();
  // Ctrl-C and Ctrl-Break end the program as Windows' own handler would; the
  // others (a closed window, logoff, shutdown) go on to it.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ::ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

}  // namespace

void install_console_restore(const console_startup& startup) {
  {
    console_change change;
    saved = startup;
    installed = true;
  }
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void restore_console() noexcept {
  ::AcquireSRWLockExclusive(&change_lock);
  put_back();
  ::ReleaseSRWLockExclusive(&change_lock);
}

void uninstall_console_restore() noexcept {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  ::AcquireSRWLockExclusive(&change_lock);
  installed = false;
  ::ReleaseSRWLockExclusive(&change_lock);
}

console_change::console_change() {
  ::AcquireSRWLockExclusive(&change_lock);
  if (ending) {
    ::ReleaseSRWLockExclusive(&change_lock);
    for (;;) ::Sleep(INFINITE);
  }
}

console_change::~console_change() { ::ReleaseSRWLockExclusive(&change_lock); }

}  // namespace versewright
