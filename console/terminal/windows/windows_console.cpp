#include "console/terminal/windows/windows_console.h"

#include <windows.h>

#include <algorithm>

#include "console/stop.h"
#include "console/terminal/windows/clear_window.h"
#include "console/terminal/windows/console_restore.h"
#include "console/windows/console_text.h"
#include "console/terminal/windows/text_attribute.h"
#include "console/windows/win32_error.h"

namespace versewright {

namespace {

HANDLE standard_handle(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

[[noreturn]] void console_failed(const char* what_failed) {
  throw win32_error_stop(exit_write_failed, what_failed, ::GetLastError());
}

}  // namespace

// ==== Opening ====

std::unique_ptr<windows_console> windows_console::open() {
  HANDLE screen = standard_handle(STD_OUTPUT_HANDLE);
  DWORD output_mode = 0;
  bool owns_screen = false;
  if (screen == nullptr || !::GetConsoleMode(screen, &output_mode)) {
    // Standard output goes elsewhere; the screens still belong on the console.
    screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) {
      throw program_stop(exit_no_console, "No way to get the console handle", report_stream::standard_error);
    }
    owns_screen = true;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) {
    if (owns_screen) ::CloseHandle(screen);
    throw program_stop(exit_no_console, "No way to get console screen buffer info", report_stream::standard_error);
  }

  console_startup startup;
  startup.screen = screen;
  startup.attributes = info.wAttributes;
  CONSOLE_CURSOR_INFO cursor{};
  if (::GetConsoleCursorInfo(screen, &cursor)) startup.cursor_size = cursor.dwSize;
  startup.output_mode_known = ::GetConsoleMode(screen, &output_mode) != 0;
  startup.at_line_start = info.dwCursorPosition.X == 0;
  startup.output_mode = output_mode;
  HANDLE input = standard_handle(STD_INPUT_HANDLE);
  DWORD input_mode = 0;
  const bool input_is_console = input != nullptr && ::GetConsoleMode(input, &input_mode);
  if (input_is_console) {
    startup.input = input;
    startup.input_mode = input_mode;
  }
  install_console_restore(startup);

  // Line ends and wrapping done by the console, as the screens expect.
  if (startup.output_mode_known) {
    ::SetConsoleMode(screen, output_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  }
  // The console's own line input: editing keys, type-ahead and Ctrl-C behave as
  // in every console program, and it echoes what is typed.
  if (input_is_console) ::SetConsoleMode(input, line_input_mode(input_mode));
  return std::unique_ptr<windows_console>(
      new windows_console(screen, owns_screen, startup.cursor_size, input, input_is_console));
}

windows_console::windows_console(void* screen, bool owns_screen, unsigned long cursor_size, void* input,
                                 bool input_is_console)
    : screen_(screen),
      owns_screen_(owns_screen),
      cursor_size_(cursor_size),
      input_(input),
      input_is_console_(input_is_console) {}

windows_console::~windows_console() {
  uninstall_console_restore();
  if (owns_screen_) ::CloseHandle(screen_);
}

// The console's own colours, cursor and modes, then a fresh line for the
// shell's prompt. Keys typed meanwhile are the console's line input's: the
// shell gets only a line ended by Enter, never half of one.
void windows_console::give_back(way_out) noexcept {
  restore_console();
  if (console_at_line_start()) return;
  try {
    write("\r\n");
  } catch (const program_stop&) {
    // The console itself failed; there is nobody left to tell.
  }
}

// ==== Screen ====

void windows_console::write(std::string_view text) {
  if (text.empty()) return;
  // In UTF-16, so a system message shows in the user's language whatever the
  // console's code page.
  const std::wstring wide = wide_from_utf8(text);
  std::wstring_view rest = wide;
  console_change change;
  while (!rest.empty()) {
    // Old console hosts refuse very large single writes; screens are small anyway.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(screen_, rest.data(), chunk, &written, nullptr)) console_failed("cannot write to the console");
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      console_failed("cannot write to the console");
    }
    rest.remove_prefix(written);
  }
  change.leaves_line_start(text.back() == '\n');
}

void windows_console::clear_screen() {
  console_change change;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen_, &info)) console_failed("cannot clear the console");
  // One window of rows, the one holding the cursor: the scroll-back above it is
  // the user's, even while the user is looking at it. Spaces in the colours of
  // the text that follows, on black whatever the console's own background.
  const SMALL_RECT window = window_holding_cursor(info);
  const WORD fill = clear_attribute(info.wAttributes);
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    const COORD from{window.Left, row};
    DWORD done = 0;
    if (!::FillConsoleOutputCharacterA(screen_, ' ', width, from, &done) ||
        !::FillConsoleOutputAttribute(screen_, fill, width, from, &done)) {
      console_failed("cannot clear the console");
    }
  }
  // Shown where it was cleared; a console that cannot move its view (redirected
  // to a host without one) still has the screen cleared, so this is no stop.
  ::SetConsoleWindowInfo(screen_, TRUE, &window);
  if (!::SetConsoleCursorPosition(screen_, COORD{window.Left, window.Top})) console_failed("cannot clear the console");
  change.leaves_line_start(true);
}

void windows_console::set_color(int color) {
  console_change change;
  if (!::SetConsoleTextAttribute(screen_, text_attribute(color))) {
    console_failed("cannot set the console's colours");
  }
}

void windows_console::set_cursor_visible(bool visible) {
  console_change change;
  const CONSOLE_CURSOR_INFO cursor{cursor_size_, visible ? TRUE : FALSE};
  if (!::SetConsoleCursorInfo(screen_, &cursor)) console_failed("cannot set the console's cursor");
}

void windows_console::hide_cursor() { set_cursor_visible(false); }
void windows_console::show_cursor() { set_cursor_visible(true); }

// ==== Clock ====

console::clock::time_point windows_console::now() { return clock::now(); }

void windows_console::sleep_until(clock::time_point deadline) { timer_.sleep_until(deadline); }

// ==== Keyboard ====

int windows_console::read_char() {
  if (input_pos_ == input_len_ && !fill_input()) return -1;
  const unsigned char ch = static_cast<unsigned char>(input_buffer_[input_pos_++]);
  // The console echoes typed lines itself; redirected input has nobody to.
  if (ch == '\n' && !input_is_console_) write("\r\n");
  return ch;
}

bool windows_console::fill_input() {
  // The user may take minutes to answer: no fine timer period meanwhile.
  timer_.relax();
  while (!input_ended_ && !typed_end_.ended() && input_ != nullptr) {
    DWORD got = 0;
    if (input_is_console_) {
      wchar_t typed[sizeof input_buffer_];
      ::SetLastError(ERROR_SUCCESS);
      if (!::ReadConsoleW(input_, typed, static_cast<DWORD>(std::size(typed)), &got, nullptr)) break;
      // Ctrl-C returns an empty read; the control handler is ending the program.
      if (got == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) continue;
      // One byte for each character, and a line never grows past the buffer.
      const std::string bytes = typed_chars_.bytes(std::wstring_view(typed, got));
      std::copy(bytes.begin(), bytes.end(), input_buffer_);
      got = static_cast<DWORD>(typed_end_.input_length(std::string_view(input_buffer_, bytes.size())));
      // The console echoed the line and its Enter: the cursor stands at a line start.
      if (got > 0 && input_buffer_[got - 1] == '\n') {
        console_change change;
        change.leaves_line_start(true);
      }
    } else if (!::ReadFile(input_, input_buffer_, sizeof input_buffer_, &got, nullptr)) {
      break;  // a broken pipe or a failed read: nothing more will come
    }
    if (got == 0) break;
    input_pos_ = 0;
    input_len_ = got;
    return true;
  }
  input_ended_ = true;
  return false;
}


// A report stream that is a console handle shows on the one console a process has.
bool windows_console::shows_stream(report_stream stream) const {
  HANDLE handle = ::GetStdHandle(stream == report_stream::standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace versewright
