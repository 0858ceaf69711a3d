#pragma once
// The console on a POSIX terminal: ECMA-48 escapes to the terminal, answers from
// standard input (through our line editor when it is a terminal).
//
// It keeps a record of what it has drawn since the last clear. When the screen
// is lost (continued in the foreground after a stop, or the terminal resized),
// it clears the screen and draws that record again, then the line being edited
// with the cursor where it was: one replay for both, at the next thing the
// program draws, in the middle of a pause's wait, or while waiting for a key or
// for answers from a file or pipe.
//
// It draws only while its process group holds the terminal's foreground: sent
// into the background, it stops itself at the next thing it draws, as the
// terminal would stop it under `stty tostop`, and draws the screen again at fg
// (job_control.h: the one look before each read and each draw).

#include <cstddef>
#include <memory>
#include <string>

#include "console/terminal/line_editor.h"
#include "console/terminal/posix/screen_escapes.h"
#include "console/terminal/posix/screen_record.h"
#include "console/terminal/posix/terminal_keys.h"
#include "console/terminal/system_console.h"

namespace versewright {

class posix_console final : public system_console, private edit_screen {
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
  // The clock stands still while the program is stopped by a signal its
  // handler sees (Ctrl-Z, and SIGTTIN and SIGTTOU in the background), so a
  // pause goes on where it was instead of catching up with a burst of dots.
  // SIGSTOP runs no handler and so is not taken off: after it the dots whose
  // time has passed come at once, and the pause ends when it would have ended
  // without the stop, or at once if that time has passed too.
  clock::time_point now() override;
  void sleep_until(clock::time_point deadline) override;
  int read_char() override;

  void give_back(way_out way) noexcept override;

  int terminal_fd() const { return screen_fd_; }
  // The terminal whose settings the program changes: standard input when that is
  // a terminal (keys are read there), else the screen, so keys typed meanwhile
  // are not echoed into it.
  int settings_fd() const;

 private:
  posix_console(int screen_fd, bool owns_fd);

  // Bytes to the screen, every one or a stop.
  void put(std::string_view bytes);
  // Bytes the program draws, after the look at the terminal: in the
  // foreground, the screen first drawn again if it was lost.
  void draw(std::string_view bytes);
  void repaint_if_lost();
  // The screen's size as the screens are drawn for it (size_to_draw).
  drawn_size screen_size() const;
  int read_redirected();
  bool shows_stream(report_stream stream) const override;

  // What the line editor draws with (edit_screen): its echo goes straight to
  // the terminal, outside the record; the answer joins the record at Enter.
  void echo(std::string_view bytes) override;
  void redraw(std::string_view line) override;
  void entered(std::string_view shown) override;
  int columns() override;

  int screen_fd_;
  bool owns_fd_;
  bool at_line_start_ = true;
  // A 16-colour console starts light grey on black.
  int color_ = 7;
  // The pen the last clear painted the screen with, which a drawing again
  // paints it with too: the colour of the moment (a pause's dots) would be
  // every blank cell's, and the cursor's on many terminals.
  int clear_color_ = 7;
  bool cursor_hidden_ = false;
  // The cursor drawn in the program's colour (cursor_color_escape) since the first thing drawn.
  bool cursor_colored_ = false;
  bool restored_ = false;  // the terminal is given back: nothing is drawn again
  // The terminal does not erase in the current background (terminfo's bce),
  // or its entry is unknown: each new row is painted (with_new_rows_painted).
  bool paint_new_rows_ = false;
  screen_record record_;

  // Keys from a terminal: whole lines from the line editor, handed out a byte at
  // a time so the number reader works as on any other input.
  std::unique_ptr<terminal_keys> keys_;
  std::unique_ptr<line_editor> editor_;
  std::string line_;
  std::size_t line_pos_ = 0;

  // Keys from a file or pipe, read as they come.
  bool input_ended_ = false;
  std::size_t input_pos_ = 0;
  std::size_t input_len_ = 0;
  char input_[4096]{};
};

}  // namespace versewright
