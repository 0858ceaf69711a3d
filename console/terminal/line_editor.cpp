#include "console/terminal/line_editor.h"

#include <algorithm>
#include <utility>

namespace versewright {

namespace {

constexpr int escape = 0x1b;

constexpr int ctrl(char letter) { return letter & 0x1f; }

bool is_printable(int byte) { return byte >= 0x20 && byte <= 0x7e; }
bool is_blank(std::string_view character) { return character == " " || character == "\t"; }

void append_csi(std::string& out, std::size_t count, char final_byte) {
  out += "\x1b[";
  out += std::to_string(count);
  out += final_byte;
}

// What a UTF-8 lead byte asks of the bytes after it: how many bytes the whole
// sequence has, and the range the second byte must fall in (which rules out
// overlong forms, surrogates and values past U+10FFFF). Length 0: not a lead.
struct utf8_lead {
  std::size_t length;
  int second_low;
  int second_high;
};

constexpr utf8_lead lead_rule(int byte) {
  if (byte >= 0xc2 && byte <= 0xdf) return {2, 0x80, 0xbf};
  if (byte == 0xe0) return {3, 0xa0, 0xbf};
  if (byte == 0xed) return {3, 0x80, 0x9f};
  if (byte >= 0xe1 && byte <= 0xef) return {3, 0x80, 0xbf};
  if (byte == 0xf0) return {4, 0x90, 0xbf};
  if (byte >= 0xf1 && byte <= 0xf3) return {4, 0x80, 0xbf};
  if (byte == 0xf4) return {4, 0x80, 0x8f};
  return {0, 0, 0};
}

}  // namespace

char echo_of(std::string_view character) {
  if (character.size() != 1) return '?';
  const auto byte = static_cast<unsigned char>(character[0]);
  if (is_printable(byte)) return character[0];
  return byte == '\t' ? ' ' : '?';
}

// ==== Keys ====

// In the middle of a key, the screen lost (a resize, a stop and continue) is
// drawn again at once and the wait for the key's other bytes begins anew: the
// key is still the one the terminal sent, not cut short by a signal.
int line_editor::next_byte(wait how) {
  if (!pushed_back_.empty()) {
    const int byte = pushed_back_.back();
    pushed_back_.pop_back();
    return byte;
  }
  for (;;) {
    const int byte = keys_.read_key(how);
    if (byte != key_source::screen_to_redraw || how == wait::for_a_key) return byte;
    redraw();
  }
}

void line_editor::push_back(int byte) { pushed_back_.push_back(byte); }

int line_editor::next_key() {
  const int byte = next_byte(wait::for_a_key);
  if (byte == escape) return read_escape();
  if (byte >= 0x80 && read_character(byte)) return key_character;
  return byte;
}

// After ESC: "[" opens a control sequence, "O" a single shift (keypad and
// cursor keys in application mode, konsole's function keys), and any other
// printable byte or character is an Alt chord; all are taken whole. A second
// ESC means the first was a lone Esc pressed just before a key that sends a
// sequence: only the second counts. Nothing more within the wait: a lone Esc.
// A control byte cuts the sequence short and counts as a key of its own, so
// Escape followed by Enter still enters.
int line_editor::read_escape() {
  int byte = next_byte(wait::for_key_bytes);
  while (byte == escape) byte = next_byte(wait::for_key_bytes);
  if (byte == key_source::timed_out) return no_key;
  if (byte < 0) return byte;
  if (byte == '[') return read_csi();
  if (byte == 'O') return read_ss3();
  if (byte >= 0x80) {
    // Alt with a character of several bytes goes as a whole; a stray byte after
    // a valid lead is read again on its own.
    read_character(byte);
    return no_key;
  }
  if (!is_printable(byte)) push_back(byte);
  return no_key;
}

// ESC O, parameters (konsole sends Shift+F1 as ESC O 2 P), a final byte. The
// application keypad sends its keys here too (xterm's and the VT220's table):
// those that can be part of an answer are typed as themselves.
int line_editor::read_ss3() {
  bool parameters = false;
  for (;;) {
    const int byte = next_byte(wait::for_key_bytes);
    if (byte == key_source::timed_out) return no_key;
    if (byte < 0) return byte;
    if (byte >= 0x30 && byte <= 0x3f) {
      parameters = true;
      continue;
    }
    if (!is_printable(byte)) {
      push_back(byte);
      return no_key;
    }
    if (parameters) return no_key;
    if (byte >= 'p' && byte <= 'y') return '0' + (byte - 'p');
    switch (byte) {
      case 'C': return key_right;
      case 'D': return key_left;
      case 'H': return key_home;
      case 'F': return key_end;
      case 'M': return '\r';
      case ' ': return ' ';
      case 'I': return '\t';
      case 'j': return '*';
      case 'k': return '+';
      case 'l': return ',';
      case 'm': return '-';
      case 'n': return '.';
      case 'o': return '/';
      case 'X': return '=';
      default: return no_key;
    }
  }
}

// ESC [ parameters (0x30-0x3f) intermediates (0x20-0x2f) final (0x40-0x7e). Only
// the few keys below mean something; the parameters are kept just far enough to
// tell them apart, so a sequence of any length is swallowed in bounded memory.
// Two terminals bend the form: the Linux console sends F1 to F5 as ESC [ [ A to
// E, and rxvt-unicode ends a key with Shift as "$" where "~" would stand (ESC
// [ 3 $), which would be an intermediate byte: "$" ends the sequence, so the key
// typed next is not taken for the rest of it. A byte out of place ends the
// sequence and counts as a key of its own.
int line_editor::read_csi() {
  char params[4] = {};
  std::size_t param_count = 0;
  bool known_shape = true;
  bool intermediates = false;
  for (bool first = true;; first = false) {
    const int byte = next_byte(wait::for_key_bytes);
    if (byte == key_source::timed_out) return no_key;
    if (byte < 0) return byte;
    if (first && byte == '[') return read_linux_function_key();
    if (byte >= 0x30 && byte <= 0x3f && !intermediates) {
      if (param_count < sizeof params) {
        params[param_count++] = static_cast<char>(byte);
      } else {
        known_shape = false;
      }
      continue;
    }
    if (byte == '$') return no_key;
    if (byte >= 0x20 && byte <= 0x2f) {
      intermediates = true;
      continue;
    }
    if (byte < 0x40 || byte > 0x7e) {
      push_back(byte);
      return no_key;
    }
    if (intermediates || !known_shape) return no_key;
    const std::string_view p(params, param_count);
    if (p.empty()) {
      switch (byte) {
        case 'C': return key_right;
        case 'D': return key_left;
        case 'H': return key_home;
        case 'F': return key_end;
        // st's Delete with the keypad in normal mode (the Linux console's
        // Pause sends it too, and deletes there).
        case 'P': return key_delete;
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

// ESC [ [ and one letter: F1 to F5 of the Linux console.
int line_editor::read_linux_function_key() {
  const int byte = next_byte(wait::for_key_bytes);
  if (byte == key_source::timed_out) return no_key;
  if (byte < 0) return byte;
  if (!is_printable(byte)) push_back(byte);
  return no_key;
}

// The rest of the UTF-8 sequence that `lead` opens, into character_. When the
// bytes after the lead do not complete a valid sequence, or stop coming, the
// lead stands alone and they are read again as keys of their own.
bool line_editor::read_character(int lead) {
  const utf8_lead rule = lead_rule(lead);
  if (rule.length == 0) return false;
  character_.assign(1, static_cast<char>(lead));
  while (character_.size() < rule.length) {
    const int byte = next_byte(wait::for_key_bytes);
    const bool fits = character_.size() == 1 ? byte >= rule.second_low && byte <= rule.second_high
                                             : byte >= 0x80 && byte <= 0xbf;
    if (!fits) {
      if (byte != key_source::timed_out) push_back(byte);
      for (std::size_t i = character_.size(); i > 1; --i) push_back(static_cast<unsigned char>(character_[i - 1]));
      return false;
    }
    character_ += static_cast<char>(byte);
  }
  return true;
}

// ==== Drawing ====

void line_editor::take_width() {
  const int columns = screen_.columns();
  width_ = columns > 0 ? static_cast<std::size_t>(columns) : 80;
}

// The cursor stands right after the prompt: makes its row certain. A prompt that
// ends exactly at the right edge leaves the terminal waiting to wrap, and only a
// line end settles where the answer begins.
void line_editor::start_at_prompt(std::string& out) {
  cursor_row_ = answer_start() / width();
  if (answer_start() % width() == 0 && answer_start() > 0) out += "\r\n";
}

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

// The echo of the answer from character `from` to its end, written from the
// terminal cursor standing at that character, then the cursor to its place.
void line_editor::draw_answer(std::string& out, std::size_t from) {
  for (std::size_t i = from; i < chars_.size(); ++i) out += echo_of(chars_[i]);
  if (from < chars_.size()) end_text(out, answer_start() + chars_.size());
  move_to(out, answer_start() + cursor_);
}

// Everything from the start of the answer: back to it, the answer's echo, spaces
// over what is left of the longer answer it replaces, the cursor to its place.
// One write. The spaces are written rather than erased: the screen is painted in
// the pen's background, and a terminal without background-colour erase (GNU
// screen by default) would erase to its own, a white hole on a light terminal.
void line_editor::refresh() {
  std::string out;
  move_to(out, answer_start());
  for (const std::string& character : chars_) out += echo_of(character);
  const std::size_t end = std::max(chars_.size(), drawn_);
  out.append(end - chars_.size(), ' ');
  if (end > 0) end_text(out, answer_start() + end);
  move_to(out, answer_start() + cursor_);
  drawn_ = chars_.size();
  screen_.echo(out);
}

// The screen was lost: the console draws it again up to the prompt, at the
// width the terminal has now, and the answer follows from there. Nothing here
// depends on what the screen looked like before.
void line_editor::redraw() {
  take_width();
  std::string out;
  start_at_prompt(out);
  draw_answer(out, 0);
  drawn_ = chars_.size();
  screen_.redraw(out);
}

// Enter: the cursor to the start of the row after the answer, as the
// terminal's own echo of a line end would leave it.
void line_editor::finish_line() {
  std::string out;
  const std::size_t end = answer_start() + chars_.size();
  std::size_t last_row = end / width();
  if (end % width() == 0 && end > 0) --last_row;  // the text ends at the right edge of the row above
  if (last_row < cursor_row_) append_csi(out, cursor_row_ - last_row, 'A');
  if (last_row > cursor_row_) append_csi(out, last_row - cursor_row_, 'B');
  out += "\r\n";
  screen_.echo(out);
  std::string shown;
  for (const std::string& character : chars_) shown += echo_of(character);
  screen_.entered(shown);
}

// ==== Editing ====

void line_editor::insert(std::string character) {
  if (bytes_ + character.size() > max_line) {
    if (!bell_rung_) screen_.echo("\a");
    bell_rung_ = true;
    return;
  }
  bytes_ += character.size();
  chars_.insert(chars_.begin() + static_cast<std::ptrdiff_t>(cursor_), std::move(character));
  ++cursor_;
  if (cursor_ == chars_.size()) {
    // Typing at the end, the common case, needs only the character itself.
    std::string out(1, echo_of(chars_.back()));
    end_text(out, answer_start() + chars_.size());
    drawn_ = chars_.size();
    screen_.echo(out);
  } else {
    refresh();
  }
}

void line_editor::erase(std::size_t from, std::size_t to) {
  if (from >= to) return;
  for (std::size_t i = from; i < to; ++i) bytes_ -= chars_[i].size();
  chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(from), chars_.begin() + static_cast<std::ptrdiff_t>(to));
  cursor_ = from;
  bell_rung_ = false;
  refresh();
}

void line_editor::move_cursor(std::size_t to) {
  if (to == cursor_) return;
  cursor_ = to;
  std::string out;
  move_to(out, answer_start() + cursor_);
  screen_.echo(out);
}

bool line_editor::read_line(std::string_view prompt, std::string& line) {
  prompt_size_ = prompt.size();
  chars_.clear();
  bytes_ = 0;
  cursor_ = 0;
  drawn_ = 0;
  bell_rung_ = false;
  take_width();
  std::string start;
  start_at_prompt(start);
  if (!start.empty()) screen_.echo(start);

  for (;;) {
    const int key = next_key();
    switch (key) {
      case key_source::end_of_input:
        return false;
      case key_source::screen_to_redraw:
        redraw();
        break;
      case '\r':
      case '\n':
        finish_line();
        line.clear();
        for (const std::string& character : chars_) line += character;
        return true;
      case ctrl('D'):
        if (chars_.empty()) return false;
        erase(cursor_, cursor_ < chars_.size() ? cursor_ + 1 : cursor_);
        break;
      case 0x7f:  // what the Backspace key sends
      case ctrl('H'):
        if (cursor_ > 0) erase(cursor_ - 1, cursor_);
        break;
      case key_delete:
        if (cursor_ < chars_.size()) erase(cursor_, cursor_ + 1);
        break;
      case key_left:
        if (cursor_ > 0) move_cursor(cursor_ - 1);
        break;
      case key_right:
        if (cursor_ < chars_.size()) move_cursor(cursor_ + 1);
        break;
      case key_home:
      case ctrl('A'):
        move_cursor(0);
        break;
      case key_end:
      case ctrl('E'):
        move_cursor(chars_.size());
        break;
      case ctrl('U'):
        erase(0, cursor_);
        break;
      case ctrl('K'):
        erase(cursor_, chars_.size());
        break;
      case ctrl('W'): {
        std::size_t from = cursor_;
        while (from > 0 && is_blank(chars_[from - 1])) --from;
        while (from > 0 && !is_blank(chars_[from - 1])) --from;
        erase(from, cursor_);
        break;
      }
      case no_key:
        break;
      case key_character:
        insert(character_);
        break;
      default:
        // A byte of its own: printable ASCII, a control key without a meaning
        // here, or a byte that is not part of a valid UTF-8 sequence.
        if (key >= 0 && key <= 0xff) insert(std::string(1, static_cast<char>(key)));
        break;
    }
  }
}

}  // namespace versewright
