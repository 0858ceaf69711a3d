#pragma once
// Putting the Windows console back as we found it: its colours, a visible cursor
// at the start-up size, the input and output modes; on every way out, Ctrl-C,
// Ctrl-Break and closing the window included.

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
};

// Remembers the console as it was and installs the console control handler: on
// Ctrl-C, Ctrl-Break, a closed window, logoff or shutdown it restores the console,
// removes the plan's temporary file if one is on its way to the disk
// (console/windows/leftover_file.h) and passes the event on, so the system ends
// the process as it would have.
void install_console_restore(const console_startup& startup);

// Restores the console now (normal end, or a stop). Safe to call more than once.
void restore_console() noexcept;

// Forgets the console (its handle is about to be closed) and removes the handler.
void uninstall_console_restore() noexcept;

// Held around every change the program makes to the console, so the control
// handler's restore, which runs on a thread of its own, never lands in the
// middle of one. Once the handler has restored the console for the process's
// end, taking one never returns: the program must not colour the console
// again in the moment before the system ends it.
class console_change {
 public:
  console_change();
  ~console_change();
  console_change(const console_change&) = delete;
  console_change& operator=(const console_change&) = delete;
};

}  // namespace versewright
