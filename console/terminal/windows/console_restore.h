#pragma once
// Putting the Windows console back as we found it: its colours, a visible cursor
// at the start-up size, the input and output modes, on every way out the
// program has: its own end, Ctrl-C, Ctrl-Break and a closed window. (Logging
// off and shutting down reach only services with a control event; Windows ends
// a console program then without one, and the console goes with the session.)

#include <cstdint>

namespace versewright {

struct console_startup {
  void* screen = nullptr;  // HANDLE of the console screen buffer
  std::uint16_t attributes = 0x07;
  unsigned long cursor_size = 25;
  bool output_mode_known = false;
  unsigned long output_mode = 0;
  void* input = nullptr;  // HANDLE of the console input, when input is the console
  unsigned long input_mode = 0;
  bool at_line_start = true;  // the start-up cursor stands in column 1
};

// Remembers the console as it was and installs the console control handler.
// Ctrl-C and Ctrl-Break run the clean-ups registered with the handler
// (console/exit_cleanups.h: the plan's temporary file, once the file step in
// progress is over, within its bound), then wait for the console change in
// progress, restore the console, end its last line so the shell's prompt
// starts on a fresh one and end the process as Windows' own handler would
// (STATUS_CONTROL_C_EXIT). A closed window, which the system ends within 5 s,
// does the same within shorter bounds, and a clean-up whose step is still in
// progress then leaves its files alone.
void install_console_restore(const console_startup& startup);

// Restores the console now (normal end, or a stop). Safe to call more than once.
void restore_console() noexcept;

// Forgets the console (its handle is about to be closed) and removes the handler.
void uninstall_console_restore() noexcept;

// Whether the cursor stands at the start of a line, as the last change left it.
bool console_at_line_start() noexcept;

// Held around every change the program makes to the console, so the control
// handler's restore, which runs on a thread of its own, never lands in the
// middle of one. Once the handler has begun, taking one never returns: the
// program must not write or colour the console again (nor say its plan is
// complete) in the moment before the system ends it.
class console_change {
 public:
  console_change();
  ~console_change();
  console_change(const console_change&) = delete;
  console_change& operator=(const console_change&) = delete;

  // Where this change leaves the cursor: at the start of a line or not.
  void leaves_line_start(bool at_start) noexcept;
};

}  // namespace versewright
