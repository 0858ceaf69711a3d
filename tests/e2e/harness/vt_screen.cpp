#include "harness/vt_screen.h"

#include <stdexcept>
#include <utility>

extern "C" {
#include <vterm.h>
}

namespace e2e {

namespace {

// The default tests come first because a default colour also carries an ordinary colour value: the
// constructor sets the defaults as RGB, so they would otherwise be reported as rgb_color.
int color_number(const VTermColor& color) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return default_color;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return rgb_color;
}

// Widens one bounding box to take in the rectangle, whose end row and column are exclusive while
// the stored ones are inclusive. Rows 2 to 5 are kept as 2 and 4; adding rows 7 to 8 then gives 2
// and 7, the untouched rows between included. An empty rectangle must not count, or it would
// replace the -1 that stands for no change.
void note_changed(detail::screen_events& events, const VTermRect& rect) {
  if (rect.end_row <= rect.start_row || rect.end_col <= rect.start_col) return;
  if (events.first_row < 0 || rect.start_row < events.first_row) events.first_row = rect.start_row;
  if (rect.end_row - 1 > events.last_row) events.last_row = rect.end_row - 1;
  if (events.first_col < 0 || rect.start_col < events.first_col) events.first_col = rect.start_col;
  if (rect.end_col - 1 > events.last_col) events.last_col = rect.end_col - 1;
}

VTermScreenCallbacks make_callbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) -> int {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<detail::screen_events*>(user)->cursor_visible = value->boolean != 0;
    return 1;
  };
  callbacks.damage = [](VTermRect rect, void* user) -> int {
    note_changed(*static_cast<detail::screen_events*>(user), rect);
    return 1;
  };
  // Both places count as changed, since a move alters the destination and leaves the source to be
  // filled. Returning 1 tells libvterm the move is dealt with, so it does not report the
  // destination as damage as well.
  callbacks.moverect = [](VTermRect dest, VTermRect src, void* user) -> int {
    note_changed(*static_cast<detail::screen_events*>(user), dest);
    note_changed(*static_cast<detail::screen_events*>(user), src);
    return 1;
  };
  return callbacks;
}

// libvterm keeps the pointer to this table rather than a copy, so the table must outlive every
// screen.
const VTermScreenCallbacks screen_callbacks = make_callbacks();

// libvterm keeps no cursor colour: the OSC it passes on sets or gives it back.
VTermParserCallbacks make_fallbacks() {
  VTermParserCallbacks fallbacks{};
  fallbacks.osc = [](const char* command, std::size_t length, void* user) -> int {
    const std::string_view text(command, length);
    auto& events = *static_cast<detail::screen_events*>(user);
    if (text.starts_with("12;")) {
      events.cursor_color = std::string(text.substr(3));
    } else if (text == "112;") {
      // Only with its ";": without, mlterm takes the command for one still
      // going on and drops what follows, and rxvt-unicode prints the "\\".
      events.cursor_color.clear();
    } else {
      return 0;
    }
    return 1;
  };
  return fallbacks;
}

const VTermParserCallbacks parser_fallbacks = make_fallbacks();

// xterm's 16 colours (its XTerm-col resources).
constexpr std::array<rgb, 16> xterm_colors = {{
    {0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},  {0, 0, 238},     {205, 0, 205},
    {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0},    {0, 255, 0},     {255, 255, 0},
    {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

VTermColor vterm_rgb(rgb color) {
  VTermColor result{};
  vterm_color_rgb(&result, color.r, color.g, color.b);
  return result;
}

// ---- Escape sequences, told apart as far as holding back an unfinished one needs ----

// The length of the complete escape sequence at the start of `bytes` (which
// starts with ESC), or 0 when it goes on past their end. A CSI sequence ends
// at its final byte (0x40-0x7E), an OSC at its string terminator (ESC \ or
// BEL), any other at its first byte from 0x30 on.
std::size_t escape_length(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] == ']') {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      if (bytes[i] == '\a') return i + 1;
      if (bytes[i] == '\x1b' && i + 1 < bytes.size()) return i + 2;
    }
    return 0;
  }
  if (bytes[1] != '[') {
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      if (static_cast<unsigned char>(bytes[i]) >= 0x30) return i + 1;
    }
    return 0;
  }
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x40 && byte <= 0x7e) return i + 1;
  }
  return 0;
}

// Erase in display or line, erase or insert characters: the sequences a
// terminal with background-colour erase fills with the pen's background.
bool is_erase(std::string_view sequence) {
  // Expects a complete sequence, whose last byte is then the final one. Parameters are not looked
  // at, so ESC[K and ESC[2K both count.
  if (sequence.size() < 3 || sequence[1] != '[') return false;
  const char final_byte = sequence.back();
  return final_byte == 'J' || final_byte == 'K' || final_byte == 'X' || final_byte == '@';
}

}  // namespace

palette dark_palette() { return {{229, 229, 229}, {0, 0, 0}, xterm_colors}; }

palette light_palette() { return {{0, 0, 0}, {255, 255, 255}, xterm_colors}; }

vt_screen::vt_screen(int rows, int cols, const terminal_kind& kind)
    : rows_(rows), cols_(cols), kind_(kind), vt_(vterm_new(rows, cols)) {
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  VTermState* state = vterm_obtain_state(vt_);
  const VTermColor own_fg = vterm_rgb(kind_.colors.foreground);
  const VTermColor own_bg = vterm_rgb(kind_.colors.background);
  vterm_state_set_default_colors(state, &own_fg, &own_bg);
  for (int index = 0; index < 16; ++index) {
    const VTermColor color = vterm_rgb(kind_.colors.colors[static_cast<std::size_t>(index)]);
    vterm_state_set_palette_color(state, index, &color);
  }
  vterm_state_set_bold_highbright(state, kind_.bold_is_bright ? 1 : 0);
  screen_ = vterm_obtain_screen(vt_);
  // The flag lives in this object; a moved-from screen hands it over (see below).
  vterm_screen_set_callbacks(screen_, &screen_callbacks, &events_);
  vterm_screen_set_unrecognised_fallbacks(screen_, &parser_fallbacks, &events_);
  vterm_screen_reset(screen_, 1);
}

vt_screen::vt_screen(vt_screen&& other) noexcept
    : rows_(other.rows_),
      cols_(other.cols_),
      kind_(other.kind_),
      unfinished_(std::move(other.unfinished_)),
      vt_(std::exchange(other.vt_, nullptr)),
      screen_(std::exchange(other.screen_, nullptr)),
      events_(other.events_) {
  if (screen_ != nullptr) {
    vterm_screen_set_callbacks(screen_, &screen_callbacks, &events_);
    vterm_screen_set_unrecognised_fallbacks(screen_, &parser_fallbacks, &events_);
  }
}

vt_screen::~vt_screen() {
  if (vt_ != nullptr) vterm_free(vt_);
}

// libvterm takes a CSI sequence in pieces but drops an OSC that comes in more
// than one write, as the program's output may come from the terminal: an
// unfinished sequence waits for the rest of its bytes.
void vt_screen::feed(std::string_view bytes) {
  std::string pending = std::move(unfinished_);
  pending.append(bytes);
  std::string_view rest = pending;
  unfinished_.clear();
  while (!rest.empty()) {
    const std::size_t escape = rest.find('\x1b');
    feed_text(rest.substr(0, escape));
    if (escape == std::string_view::npos) break;
    rest.remove_prefix(escape);
    const std::size_t length = escape_length(rest);
    if (length == 0) {
      unfinished_ = std::string(rest);
      break;
    }
    const std::string_view sequence = rest.substr(0, length);
    if (!kind_.background_erase && is_erase(sequence)) {
      erase_to_the_terminals_background(sequence);
    } else if (!kind_.background_erase && sequence == "\x1b" "D" && cursor().row == rows_ - 1) {
      erase_to_the_terminals_background(sequence);  // an index that scrolls
    } else {
      feed_to_vterm(sequence);
    }
    rest.remove_prefix(length);
  }
}

// Without background-colour erase, a line feed on the bottom row scrolls in a
// row in the terminal's own background, as an erase would leave it. (Text
// that wraps past the bottom row's end scrolls too, and is not modelled: the
// program ends its rows itself.)
void vt_screen::feed_text(std::string_view text) {
  if (kind_.background_erase) {
    feed_to_vterm(text);
    return;
  }
  while (!text.empty()) {
    const std::size_t line_feed = text.find('\n');
    if (line_feed == std::string_view::npos) {
      feed_to_vterm(text);
      return;
    }
    feed_to_vterm(text.substr(0, line_feed));
    if (cursor().row == rows_ - 1) {
      erase_to_the_terminals_background("\n");
    } else {
      feed_to_vterm("\n");
    }
    text.remove_prefix(line_feed + 1);
  }
}

void vt_screen::feed_to_vterm(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void vt_screen::decode_utf8(bool on) { vterm_set_utf8(vt_, on ? 1 : 0); }

// The erase with the terminal's own background in the pen, then the pen's
// background as it was.
void vt_screen::erase_to_the_terminals_background(std::string_view erase) {
  // The pen's background is read before it is changed, then put back as the SGR sequence that sets
  // it: index 4 becomes ESC[48;5;4m. The default is tested before the RGB case, or it would come
  // back as a fixed direct colour.
  VTermValue value{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BACKGROUND, &value);
  std::string restore = "\x1b[49m";
  if (VTERM_COLOR_IS_INDEXED(&value.color)) {
    restore = "\x1b[48;5;" + std::to_string(value.color.indexed.idx) + "m";
  } else if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color)) {
    restore = "\x1b[48;2;" + std::to_string(value.color.rgb.red) + ";" + std::to_string(value.color.rgb.green) +
              ";" + std::to_string(value.color.rgb.blue) + "m";
  }
  feed_to_vterm("\x1b[49m");
  feed_to_vterm(erase);
  feed_to_vterm(restore);
}

void vt_screen::resize(int rows, int cols) {
  // The readers' loops are bounded by these two, so they must match libvterm's size.
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  // Every cell stands anew at the new size.
  note_changed(events_, VTermRect{0, rows, 0, cols});
}

vt_screen::area vt_screen::take_changed_area() {
  const area changed{events_.first_row, events_.last_row, events_.first_col, events_.last_col};
  // Back to -1, so the next change starts a new box. cursor_visible stays, being a current state
  // rather than a change.
  events_.first_row = events_.last_row = events_.first_col = events_.last_col = -1;
  return changed;
}

std::string vt_screen::cells(int row, int col, int count) const {
  std::string text;
  // Stops at the right edge, so the text can be shorter than `count`. Each cell gives exactly one
  // byte, so an index into the text is an offset in columns from `col`.
  for (int c = col; c < col + count && c < cols_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
    const uint32_t ch = cell.chars[0];
    text.push_back(ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return text;
}

char32_t vt_screen::char_at(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return cell.chars[0];
}

std::string vt_screen::line(int row) const {
  std::string text = cells(row, 0, cols_);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> vt_screen::lines() const {
  std::vector<std::string> all;
  for (int row = 0; row < rows_; ++row) all.push_back(line(row));
  return all;
}

int vt_screen::find_line(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    // Rows are compared trimmed, so a `text` ending in a space never matches and an empty one
    // finds the first blank row.
    if (line(row) == text) return row;
  }
  return -1;
}

bool vt_screen::contains(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    // Each row is searched alone: text that wraps onto the next row is not found.
    if (line(row).find(text) != std::string::npos) return true;
  }
  return false;
}

int vt_screen::color_at(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  // The colour as stored in the cell; unlike look_at, this does not swap for reverse video.
  return color_number(cell.fg);
}

int vt_screen::background_at(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return color_number(cell.bg);
}

vt_screen::look vt_screen::look_at(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  const auto shown = [&](const VTermColor& color) -> rgb {
    if (VTERM_COLOR_IS_DEFAULT_FG(&color)) return kind_.colors.foreground;
    if (VTERM_COLOR_IS_DEFAULT_BG(&color)) return kind_.colors.background;
    // The 16 basic colours come from this terminal's own palette; higher indices and direct
    // colours are converted by libvterm below.
    if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) return kind_.colors.colors[color.indexed.idx];
    VTermColor converted = color;
    vterm_screen_convert_color_to_rgb(screen_, &converted);
    return {converted.rgb.red, converted.rgb.green, converted.rgb.blue};
  };
  look result{cell.chars[0] == 0 || cell.chars[0] == ' ', shown(cell.fg), shown(cell.bg)};
  // Swapped only once both are resolved, since each default stands for a different colour:
  // reversed default text in the dark palette is {0, 0, 0} on {229, 229, 229}.
  if (cell.attrs.reverse) std::swap(result.foreground, result.background);
  return result;
}

int vt_screen::pen_color() const {
  VTermValue value{};
  // The pen belongs to libvterm's state, not to a cell, so it can be read before anything is
  // written with it.
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_FOREGROUND, &value);
  return color_number(value.color);
}

int vt_screen::pen_background() const {
  VTermValue value{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BACKGROUND, &value);
  return color_number(value.color);
}

cursor_position vt_screen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col};
}

std::string vt_screen::dump() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    // Pads one-digit row numbers so the text lines up with that of rows 10 to 99.
    if (row < 10) text += ' ';
    text += std::to_string(row);
    text += '|';
    text += line(row);
    text += '\n';
  }
  const auto at = cursor();
  text += "cursor " + std::to_string(at.row) + "," + std::to_string(at.col) +
          (events_.cursor_visible ? " visible" : " hidden") + ", pen colour " + std::to_string(pen_color()) + "\n";
  return text;
}

}  // namespace e2e
