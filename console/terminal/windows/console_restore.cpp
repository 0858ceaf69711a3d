#include "console/terminal/windows/console_restore.h"

#include <windows.h>

#include <atomic>

#include "console/exit_cleanups.h"

namespace versewright {

namespace {

SRWLOCK change_lock = SRWLOCK_INIT;
console_startup saved;         // guarded by change_lock
bool installed = false;        // guarded by change_lock
std::atomic<bool> ending{false};  // the control handler has restored the console for good
std::atomic<bool> at_line_start{true};

// The close event's share of the 5 s the system gives it: the console change
// in progress, then the clean-ups' steps in progress.
constexpr DWORD close_console_bound_ms = 1000;
constexpr DWORD close_files_bound_ms = 2500;

// Under change_lock.
void put_back() noexcept {
  if (!installed) return;
  // Best effort: a console that is going away has nobody left to tell.
  ::SetConsoleTextAttribute(saved.screen, saved.attributes);
  const CONSOLE_CURSOR_INFO cursor{saved.cursor_size, TRUE};
  ::SetConsoleCursorInfo(saved.screen, &cursor);
  if (saved.output_mode_known) ::SetConsoleMode(saved.screen, saved.output_mode);
  if (saved.input != nullptr) ::SetConsoleMode(saved.input, saved.input_mode);
}

// Under change_lock, after put_back: the shell's prompt comes next, in the
// console's own colours, and neither cmd nor PowerShell starts it on a line of
// its own after a program that Ctrl-C ended.
void end_the_line() noexcept {
  if (!installed || at_line_start) return;
  DWORD written = 0;
  if (::WriteConsoleW(saved.screen, L"\r\n", 2, &written, nullptr)) at_line_start = true;
}

BOOL WINAPI on_console_event(DWORD event) {
  // Before anything else: from here on no step on the plan's files and no
  // change of the console starts on the main thread, so the run says nothing
  // more (not that the plan is complete) and the plan's file stays as the step
  // in progress leaves it, whole.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) begin_exit();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // The clean-ups first, each waiting within its bound for a step of its
    // own (the plan file's replace may be waiting out another program's
    // lock; a share that hangs is given up), then the console change in
    // progress, which ends soon: the console is given back only once nothing
    // more of the program's is to come. Ending the process in the middle of
    // either would leave a half-changed console or a plan file half put in
    // place.
    run_exit_cleanups({ctrl_c_step_bound_ms, true});
    ::AcquireSRWLockExclusive(&change_lock);
    put_back();
    end_the_line();
    ending = true;
    ::ReleaseSRWLockExclusive(&change_lock);
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  if (event == CTRL_CLOSE_EVENT) {
    // The window is going, and with it the process within 5 s: what fits in
    // that time, and nothing that could race a step still in progress.
    const ULONGLONG give_up = ::GetTickCount64() + close_console_bound_ms;
    bool locked = false;
    while (!(locked = ::TryAcquireSRWLockExclusive(&change_lock)) && ::GetTickCount64() < give_up) ::Sleep(10);
    if (locked) {
      put_back();
      ending = true;
      ::ReleaseSRWLockExclusive(&change_lock);
    }
    run_exit_cleanups({close_files_bound_ms, false});
  }
  // Passed on, so the system ends the process as it would have.
  return FALSE;
}

}  // namespace

void install_console_restore(const console_startup& startup) {
  {
    console_change change;
    saved = startup;
    installed = true;
    at_line_start = startup.at_line_start;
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

bool console_at_line_start() noexcept { return at_line_start; }

console_change::console_change() {
  if (exit_begun()) {
    for (;;) ::Sleep(INFINITE);
  }
  ::AcquireSRWLockExclusive(&change_lock);
  // The handler may have begun while this change waited for the lock.
  if (ending || exit_begun()) {
    ::ReleaseSRWLockExclusive(&change_lock);
    for (;;) ::Sleep(INFINITE);
  }
}

console_change::~console_change() { ::ReleaseSRWLockExclusive(&change_lock); }

void console_change::leaves_line_start(bool at_start) noexcept { at_line_start = at_start; }

}  // namespace versewright
