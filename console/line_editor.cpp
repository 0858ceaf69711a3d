#include "console/line_editor.h"

namespace versewright {

namespace {

constexpr unsigned char escape = 0x1b;

constexpr int ctrl(char letter) { return letter & 0x1f; }

bool is_printable(int byte) { return byte >= 0x20 && byte <= 0x7e; }
bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

void append_csi(std::string& out, std::size_t count, char final_byte) {
  out += "\x1b[";
  out += std::to_string(count);
  out += final_byte;
}

}  // namespace

char echo_of(unsigned char byte) {
  if (is_printable(byte)) return static_cast<char>(byte);
  return byte == '\t' ? ' ' : '?';
}

// ==== Keys ====

int line_editor::next_key() {
  if (pending_ >= 0) {
    const int byte = pending_;
    pending_ = -1;
    return byte;
  }
  const int byte = keys_.read_key();
  return byte == escape ? read_escape() : byte;
}

// After ESC: "[" opens a control sequence, "O" a single shift (keypad keys in
// application mode), and any other printable byte is an Alt chord; all are
// taken whole. A control byte cuts the sequence short and counts as a key of
// its own, so Escape followed by Enter still enters.
int line_editor::read_escape() {
  const int byte = keys_.read_key();
  if (byte < 0) return byte;
  if (byte == '[') return read_csi();
  if (byte == 'O') {
    const int final_byte = keys_.read_key();
    if (final_byte < 0) return final_byte;
    switch (final_byte) {
      case 'C': return key_right;
      case 'D': return key_left;
      case 'H': return key_home;
      case 'F': return key_end;
      default:
        if (!is_printable(final_byte)) pending_ = final_byte;
        return no_key;
    }
  }
  if (!is_printable(byte)) pending_ = byte;
  return no_key;
}

// ESC [ parameters (0x30-0x3f) intermediates (0x20-0x2f) final (0x40-0x7e). Only
// the few keys below mean something; the parameters are kept just far enough to
// tell them apart, so a sequence of any length is swallowed in bounded memory.
int line_editor::read_csi() {
  char params[4] = {};
  std::size_t param_count = 0;
  bool known_shape = true;
  for (;;) {
    const int byte = keys_.read_key();
    if (byte < 0) return byte;
    if (byte >= 0x30 && byte <= 0x3f) {
      if (param_count < sizeof params) {
        params[param_count++] = static_cast<char>(byte);
      } else {
        known_shape = false;
      }
      continue;
    }
    if (byte >= 0x20 && byte <= 0x2f) {
      known_shape = false;
      continue;
    }
    if (byte < 0x40 || byte > 0x7e) {
      pending_ = byte;
      return no_key;
    }
    if (!known_shape) return no_key;
    const std::string_view p(params, param_count);
    if (p.empty()) {
      switch (byte) {
        case 'C': return key_right;
        case 'D': return key_left;
        case 'H': return key_home;
        case 'F': return key_end;
        default: return no_key;
      }
    }
    if (byte == '~') {
      if (p == "1" || p == "7") return key_home;
      if (p == "4" || p == "8") return key_end;
      if (p == "3") return key_delete;
    }
    return no_key;
  }
}

// ==== Drawing ====

// Moves the terminal cursor to a text position, from the row it is on.
void line_editor::move_to(std::string& out, std::size_t position) {
  const std::size_t row = position / width();
  if (row < cursor_row_) append_csi(out, cursor_row_ - row, 'A');
  if (row > cursor_row_) append_csi(out, row - cursor_row_, 'B');
  out += '\r';
  if (position % width() != 0) append_csi(out, position % width(), 'C');
  cursor_row_ = row;
}

// Text written up to position `end` leaves the cursor there, except that text
// ending exactly at the right edge leaves the terminal waiting to wrap: a line
// end then makes the position certain.
void line_editor::end_text(std::string& out, std::size_t end) {
  if (end % width() == 0 && end > 0) out += "\r\n";
  cursor_row_ = end / width();
}

// Everything from the start of the answer: back to it, clear to the end of the
// screen, the answer's echo, the cursor to its place. One write.
void line_editor::refresh() {
  std::string out;
  move_to(out, answer_start());
  out += "\x1b[0J";
  for (char ch : buffer_) out += echo_of(static_cast<unsigned char>(ch));
  if (!buffer_.empty()) end_text(out, answer_start() + buffer_.size());
  move_to(out, answer_start() + cursor_);
  screen_.write(out);
}

// The prompt and the answer drawn again: `here`, from the start of the row the
// cursor is on (after a stop the shell has moved it), or over the old drawing.
void line_editor::redraw(bool here) {
  std::string out;
  if (!here && cursor_row_ > 0) append_csi(out, cursor_row_, 'A');
  cursor_row_ = 0;
  out += "\r\x1b[0J";
  out += prompt_;
  for (char ch : buffer_) out += echo_of(static_cast<unsigned char>(ch));
  end_text(out, answer_start() + buffer_.size());
  move_to(out, answer_start() + cursor_);
  screen_.write(out);
}

// Enter: the cursor to the start of the row after the answer, as the
// terminal's own echo of a line end would leave it.
void line_editor::finish_line() {
  std::string out;
  const std::size_t end = answer_start() + buffer_.size();
  std::size_t last_row = end / width();
  if (end % width() == 0 && end > 0) --last_row;  // the text ends at the right edge of the row above
  if (last_row < cursor_row_) append_csi(out, cursor_row_ - last_row, 'A');
  if (last_row > cursor_row_) append_csi(out, last_row - cursor_row_, 'B');
  out += "\r\n";
  screen_.write(out);
}

// ==== Editing ====

void line_editor::insert(char ch) {
  if (buffer_.size() >= max_line) {
    if (!bell_rung_) screen_.write("\a");
    bell_rung_ = true;
    return;
  }
  buffer_.insert(cursor_, 1, ch);
  ++cursor_;
  if (cursor_ == buffer_.size()) {
    // Typing at the end, the common case, needs only the character itself.
    std::string out(1, echo_of(static_cast<unsigned char>(ch)));
    end_text(out, answer_start() + buffer_.size());
    screen_.write(out);
  } else {
    refresh();
  }
}

void line_editor::erase(std::size_t from, std::size_t to) {
  if (from >= to) return;
  buffer_.erase(from, to - from);
  cursor_ = from;
  bell_rung_ = false;
  refresh();
}

void line_editor::move_cursor(std::size_t to) {
  if (to == cursor_) return;
  cursor_ = to;
  std::string out;
  move_to(out, answer_start() + cursor_);
  screen_.write(out);
}

bool line_editor::read_line(std::string_view prompt, std::string& line) {
  prompt_.assign(prompt);
  buffer_.clear();
  cursor_ = 0;
  bell_rung_ = false;
  const int columns = keys_.columns();
  width_ = columns > 0 ? static_cast<std::size_t>(columns) : 80;
  cursor_row_ = answer_start() / width();
  if (answer_start() % width() == 0 && answer_start() > 0) screen_.write("\r\n");

  for (;;) {
    const int key = next_key();
    switch (key) {
      case key_source::end_of_input:
        return false;
      case key_source::resumed:
      case key_source::resized: {
        const int now_columns = keys_.columns();
        width_ = now_columns > 0 ? static_cast<std::size_t>(now_columns) : 80;
        redraw(key == key_source::resumed);
        break;
      }
      case '\r':
      case '\n':
        finish_line();
        line = buffer_;
        return true;
      case ctrl('D'):
        if (buffer_.empty()) return false;
        erase(cursor_, cursor_ < buffer_.size() ? cursor_ + 1 : cursor_);
        break;
      case 0x7f:  // what the Backspace key sends
      case ctrl('H'):
        if (cursor_ > 0) erase(cursor_ - 1, cursor_);
        break;
      case key_delete:
        if (cursor_ < buffer_.size()) erase(cursor_, cursor_ + 1);
        break;
      case key_left:
        if (cursor_ > 0) move_cursor(cursor_ - 1);
        break;
      case key_right:
        if (cursor_ < buffer_.size()) move_cursor(cursor_ + 1);
        break;
      case key_home:
      case ctrl('A'):
        move_cursor(0);
        break;
      case key_end:
      case ctrl('E'):
        move_cursor(buffer_.size());
        break;
      case ctrl('U'):
        erase(0, cursor_);
        break;
      case ctrl('K'):
        erase(cursor_, buffer_.size());
        break;
      case ctrl('W'): {
        std::size_t from = cursor_;
        while (from > 0 && is_blank(buffer_[from - 1])) --from;
        while (from > 0 && !is_blank(buffer_[from - 1])) --from;
        erase(from, cursor_);
        break;
      }
      case no_key:
        break;
      default:
        insert(static_cast<char>(key));
        break;
    }
  }
}

}  // namespace versewright
