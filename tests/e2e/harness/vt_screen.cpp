#include "harness/vt_screen.h"

#include <stdexcept>
#include <utility>

extern "C" {
#include <vterm.h>
}

namespace e2e {

namespace {

int color_number(const VTermColor& color) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&color)) return default_color;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return rgb_color;
}

VTermScreenCallbacks make_callbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) -> int {
    if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
    return 1;
  };
  return callbacks;
}

const VTermScreenCallbacks screen_callbacks = make_callbacks();

}  // namespace

vt_screen::vt_screen(int rows, int cols) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  screen_ = vterm_obtain_screen(vt_);
  // The flag lives in this object; a moved-from screen hands it over (see below).
  vterm_screen_set_callbacks(screen_, &screen_callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
}

vt_screen::vt_screen(vt_screen&& other) noexcept
    : rows_(other.rows_),
      cols_(other.cols_),
      vt_(std::exchange(other.vt_, nullptr)),
      screen_(std::exchange(other.screen_, nullptr)),
      cursor_visible_(other.cursor_visible_) {
  if (screen_ != nullptr) vterm_screen_set_callbacks(screen_, &screen_callbacks, &cursor_visible_);
}

vt_screen::~vt_screen() {
  if (vt_ != nullptr) vterm_free(vt_);
}

void vt_screen::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void vt_screen::decode_utf8(bool on) { vterm_set_utf8(vt_, on ? 1 : 0); }

void vt_screen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

std::string vt_screen::cells(int row, int col, int count) const {
  std::string text;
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
    if (line(row) == text) return row;
  }
  return -1;
}

bool vt_screen::contains(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    if (line(row).find(text) != std::string::npos) return true;
  }
  return false;
}

int vt_screen::color_at(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return color_number(cell.fg);
}

int vt_screen::pen_color() const {
  VTermValue value{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_FOREGROUND, &value);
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
    if (row < 10) text += ' ';
    text += std::to_string(row);
    text += '|';
    text += line(row);
    text += '\n';
  }
  const auto at = cursor();
  text += "cursor " + std::to_string(at.row) + "," + std::to_string(at.col) +
          (cursor_visible_ ? " visible" : " hidden") + ", pen colour " + std::to_string(pen_color()) + "\n";
  return text;
}

}  // namespace e2e
