#pragma once
// Our own line editing for answers typed on a terminal, in the spirit of
// linenoise: one edit state, one small case per key, and each key's change
// drawn in a single write. What is drawn is the least that shows the change:
// a character typed at the end is written alone (insert), a cursor move is the
// move alone (move_cursor), every other edit draws the answer again from its
// start (refresh), Enter takes the cursor past the answer (finish_line), and a
// lost screen is drawn whole by the console with the answer after it (redraw).
// The echo goes to the console's screen at the prompt, and tests run the
// editor on a scripted one.
//
// Keys: printable characters go in at the cursor; Left, Right, Home, End (and
// Ctrl-A, Ctrl-E); Backspace, Delete; Ctrl-U (to the start), Ctrl-K (to the end),
// Ctrl-W (the word before the cursor); Enter as CR or LF; Ctrl-D deletes the
// character under the cursor, or on an empty line ends the input.
//
// Escape sequences: the keys above as xterm, VTE, konsole, rxvt-unicode, st, the
// Linux console, GNU screen and tmux send them, with the cursor keys and the
// keypad in normal mode and in application mode (which another program may
// have left on: the application keypad's digits, signs and Enter count as
// themselves). Every other key that sends a sequence (function keys, keys with
// Shift, Ctrl or Alt, anything we do not know) is swallowed whole, and so is Alt
// with a key. A terminal sends the bytes of one key together, so a key is over
// when no more of its bytes come within a short wait: a lone Esc does nothing,
// the key typed after it is a key of its own, and a sequence cut short eats no
// later key. An Esc followed at once by another Esc is dropped and the second
// one starts the sequence, so Esc then an arrow key (and Alt+arrow where the
// terminal sends it as ESC ESC [ D) moves the cursor. The screen lost between
// the bytes of one key (a resize, a stop and continue) is drawn again, and the
// key's other bytes are still waited for.
//
// Characters: a valid UTF-8 sequence of two to four bytes is one character, and
// any other byte is one of its own. Every character that is not printable ASCII
// stays in the answer, making it a wrong one, but is echoed as one "?" (a tab as
// a space, since the number reader takes it as one) and is one step for the
// cursor and for Backspace or Delete: nothing typed ever reaches the terminal as
// a control sequence.
//
// An answer longer than the rest of the row wraps onto the next rows, as the
// terminal's own echo did, and still edits and erases correctly. A line holds at
// most max_line bytes, as the kernel's own line editing does; keys past that are
// refused with a bell.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace versewright {

// Where the keys come from: one byte at a time, or a notice.
class key_source {
 public:
  static constexpr int end_of_input = -1;
  // What was on the screen is lost (the program was stopped and continued, or
  // the terminal changed its size): it must be drawn again.
  static constexpr int screen_to_redraw = -2;
  // No byte came within rest_of_key_wait.
  static constexpr int timed_out = -3;

  // How long the rest of a key's bytes may take to come after its first. A
  // terminal writes all the bytes of a key at once: locally they come together,
  // across ssh in one packet, and even a 9600-baud serial line carries the
  // longest keys' dozen bytes in about 12 ms. A person's keys come further
  // apart: a fast typist's about 100 ms, and more after the reach to Esc and
  // back. 50 ms lies well between the two (vim's ttimeoutlen is 100 ms,
  // neovim's 50 ms).
  static constexpr std::chrono::milliseconds rest_of_key_wait{50};

  enum class wait {
    for_a_key,       // as long as it takes
    for_key_bytes,   // at most rest_of_key_wait, else timed_out
  };

  virtual ~key_source() = default;
  // The next byte (0..255) or one of the notices above; timed_out only when
  // waiting for_key_bytes.
  virtual int read_key(wait how) = 0;
};

// Where the editor draws. The screen above the answer belongs to the console;
// the editor only ever draws from the end of the prompt on.
class edit_screen {
 public:
  virtual ~edit_screen() = default;
  // Bytes that draw the line being edited, shown at once.
  virtual void echo(std::string_view bytes) = 0;
  // After screen_to_redraw: the screen cleared and drawn again up to the prompt, the
  // cursor right after it, then `line`, all in one write.
  virtual void redraw(std::string_view line) = 0;
  // Enter was pressed: `shown` is the answer as it stands on the screen.
  virtual void entered(std::string_view shown) = 0;
  // The terminal's width in columns; 0 when it does not say.
  virtual int columns() = 0;
};

class line_editor {
 public:
  static constexpr std::size_t max_line = 4095;

  line_editor(key_source& keys, edit_screen& screen) : keys_(keys), screen_(screen) {}

  // Edits one answer. `prompt` is the text already on the row before the cursor,
  // since the last line end. On Enter, `line` holds the answer's bytes, without
  // a line end, and the cursor stands at the start of the next row. False when
  // the input has ended (Ctrl-D on an empty line, or the keys ran out).
  bool read_line(std::string_view prompt, std::string& line);

 private:
  enum named_key : int {
    no_key = 256,  // an escape sequence swallowed whole
    key_character,  // one character of two to four bytes, in character_
    key_left,
    key_right,
    key_home,
    key_end,
    key_delete,
  };

  // ---- Keys ----
  using wait = key_source::wait;
  int next_byte(wait how);
  void push_back(int byte);
  int next_key();
  int read_escape();
  int read_ss3();
  int read_csi();
  int read_linux_function_key();
  bool read_character(int lead);

  // ---- Editing ----
  void insert(std::string character);
  void erase(std::size_t from, std::size_t to);
  void move_cursor(std::size_t to);

  // ---- Drawing: text positions counted from the start of the prompt's first row ----
  std::size_t width() const { return width_; }
  std::size_t answer_start() const { return prompt_size_; }
  void take_width();
  void start_at_prompt(std::string& out);
  void move_to(std::string& out, std::size_t position);
  void end_text(std::string& out, std::size_t end);
  void draw_answer(std::string& out, std::size_t from);
  void refresh();
  void redraw();
  void finish_line();

  key_source& keys_;
  edit_screen& screen_;
  // Bytes read ahead and given back: the rest of a sequence that turned out
  // not to be one, read again as keys of their own. Next one last.
  std::vector<int> pushed_back_;
  std::string character_;  // the bytes of the last key_character

  // The edit state: the answer as characters, each one or more bytes.
  std::size_t prompt_size_ = 0;
  std::vector<std::string> chars_;
  std::size_t bytes_ = 0;       // the answer's length in bytes
  std::size_t cursor_ = 0;      // index into chars_
  std::size_t drawn_ = 0;       // the characters the answer's echo covers on the screen
  std::size_t width_ = 80;
  std::size_t cursor_row_ = 0;  // the terminal cursor's row, counted from the prompt's first row
  bool bell_rung_ = false;
};

// How one typed character (its bytes) shows in the echo: itself when it is
// printable ASCII, a space for a tab, else "?".
char echo_of(std::string_view character);

}  // namespace versewright
