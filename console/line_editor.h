#pragma once
// Our own line editing for answers typed on a terminal, in the spirit of
// linenoise: one edit state, one routine that redraws the answer after every key
// in a single console write, one small case per key. The echo goes through the
// same console as the screens, at the prompt, so the colour in force and the
// line-start tracking stay right, and tests run it on the scripted console.
//
// Keys: printable characters go in at the cursor; Left, Right, Home, End (and
// Ctrl-A, Ctrl-E); Backspace, Delete; Ctrl-U (to the start), Ctrl-K (to the end),
// Ctrl-W (the word before the cursor); Enter as CR or LF; Ctrl-D deletes the
// character under the cursor, or on an empty line ends the input. An escape
// sequence we do not know is swallowed whole. Any other control byte or a byte
// that is not printable ASCII stays in the answer, making it a wrong one, but is
// echoed as "?" (a tab as a space, since the number reader takes it as one):
// nothing typed ever reaches the terminal as a control sequence.
//
// An answer longer than the rest of the row wraps onto the next rows, as the
// terminal's own echo did, and still edits and erases correctly. A line holds at
// most max_line bytes, as the kernel's own line editing does; keys past that are
// refused with a bell.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"

namespace versewright {

// Where the keys come from: one byte at a time, blocking, or a notice.
class key_source {
 public:
  static constexpr int end_of_input = -1;
  // The program was stopped and continued: the screen may hold anything now.
  static constexpr int resumed = -2;
  // The terminal changed its size.
  static constexpr int resized = -3;

  virtual ~key_source() = default;
  // The next byte (0..255) or one of the notices above.
  virtual int read_key() = 0;
  // The terminal's width in columns; 0 when it does not say.
  virtual int columns() = 0;
};

class line_editor {
 public:
  static constexpr std::size_t max_line = 4095;

  line_editor(key_source& keys, console& screen) : keys_(keys), screen_(screen) {}

  // Edits one answer. `prompt` is the text already on the row before the cursor
  // (it is drawn again after a stop). On Enter, `line` holds the answer, without
  // a line end, and the cursor stands at the start of the next row. False when
  // the input has ended (Ctrl-D on an empty line, or the keys ran out).
  bool read_line(std::string_view prompt, std::string& line);

 private:
  enum named_key : int {
    no_key = 256,  // an escape sequence swallowed whole
    key_left,
    key_right,
    key_home,
    key_end,
    key_delete,
  };

  int next_key();
  int read_escape();
  int read_csi();

  void insert(char ch);
  void erase(std::size_t from, std::size_t to);
  void move_cursor(std::size_t to);

  // Layout: text positions counted from the start of the prompt's first row.
  std::size_t width() const { return width_; }
  std::size_t answer_start() const { return prompt_.size(); }
  void move_to(std::string& out, std::size_t position);
  void end_text(std::string& out, std::size_t end);
  void refresh();
  void redraw(bool here);
  void finish_line();

  key_source& keys_;
  console& screen_;
  int pending_ = -1;  // a byte that cut an escape sequence short, still to be handled

  // The edit state.
  std::string prompt_;
  std::string buffer_;
  std::size_t cursor_ = 0;      // index into buffer_
  std::size_t width_ = 80;
  std::size_t cursor_row_ = 0;  // the terminal cursor's row, counted from the prompt's first row
  bool bell_rung_ = false;
};

// How a typed byte shows in the echo.
char echo_of(unsigned char byte);

}  // namespace versewright
