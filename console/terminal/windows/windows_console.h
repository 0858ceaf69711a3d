#pragma once
// The console on Windows, through the Win32 console API rather than escape
// sequences, so it works the same in the legacy console host and in Windows
// Terminal: attributes for colours, cursor info for the cursor, the console's
// own line input for answers, all text in UTF-16.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "console/terminal/system_console.h"
#include "console/terminal/windows/line_input.h"
#include "console/terminal/windows/wait_timer.h"

namespace versewright {

class windows_console final : public system_console {
 public:
  // Screens go to standard output when it is a console, else to CONOUT$, the
  // console itself. Throws the "No way to get ..." stops when there is none.
  // Remembers the console's colours, cursor and modes and arranges for them to
  // come back on every way out.
  static std::unique_ptr<windows_console> open();
  ~windows_console() override;
  windows_console(const windows_console&) = delete;
  windows_console& operator=(const windows_console&) = delete;

  void write(std::string_view text) override;
  void clear_screen() override;
  void set_color(int color) override;
  void hide_cursor() override;
  void show_cursor() override;
  clock::time_point now() override;
  void sleep_until(clock::time_point deadline) override;
  int read_char() override;

  void give_back(way_out way) noexcept override;

 private:
  windows_console(void* screen, bool owns_screen, unsigned long cursor_size, void* input, bool input_is_console);
  void set_cursor_visible(bool visible);
  // Reads the next piece of input into input_; false once input has ended.
  bool fill_input();
  bool shows_stream(report_stream stream) const override;

  void* screen_;  // HANDLE
  bool owns_screen_;
  unsigned long cursor_size_;
  void* input_;  // HANDLE; null when there is no standard input at all
  bool input_is_console_;
  bool input_ended_ = false;
  typed_characters typed_chars_;
  typed_input_end typed_end_;
  wait_timer timer_;
  std::size_t input_pos_ = 0;
  std::size_t input_len_ = 0;
  char input_buffer_[4096];
};

}  // namespace versewright
