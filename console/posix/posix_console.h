#pragma once
// The console on a POSIX terminal: ECMA-48 escapes to the terminal, answers from
// standard input, the plan file on the real file system.

#include <cstddef>
#include <memory>
#include <string>

#include "console/system_console.h"

namespace versewright {

// SGR foreground code for a PC palette colour. The PC palette counts blue as
// bit 0 and red as bit 2, SGR the other way round, so the low bits are mirrored.
int sgr_foreground(int pc_color);

class posix_console final : public system_console {
 public:
  // Screens go to standard output when it is a terminal, else to the controlling
  // terminal. Throws the "No way to get ..." stops when there is none.
  static std::unique_ptr<posix_console> open();
  ~posix_console() override;

  posix_console(const posix_console&) = delete;
  posix_console& operator=(const posix_console&) = delete;

  void write(std::string_view text) override;
  void clear_screen() override;
  void set_color(int color) override;
  void hide_cursor() override;
  void show_cursor() override;
  clock::time_point now() override;
  void sleep_until(clock::time_point deadline) override;
  int read_char() override;
  bool file_readable(const std::string& name) override;
  void write_file(const std::string& name, std::string_view text) override;

  void restore() noexcept override;
  bool at_line_start() const override { return at_line_start_; }

  int terminal_fd() const { return screen_fd_; }

 private:
  posix_console(int screen_fd, bool owns_fd);

  int screen_fd_;
  bool owns_fd_;
  bool at_line_start_ = true;
  bool echo_line_ends_;  // input that is not a terminal gets no echo of its own
  bool input_ended_ = false;
  std::size_t input_pos_ = 0;
  std::size_t input_len_ = 0;
  char input_[4096];
};

}  // namespace versewright
