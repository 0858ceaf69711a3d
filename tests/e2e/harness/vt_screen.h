#pragma once
// A terminal emulator (libvterm) that the program's output is fed into, so tests
// read back what a user would see: characters, their colours, the cursor.

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Colour of a cell as the terminal's palette index (0..15 for SGR 30-37, 90-97).
inline constexpr int default_color = -1;  // no SGR colour in force (SGR 39 or 0)
inline constexpr int rgb_color = -2;      // a direct colour; this program never sends one

struct cursor_position {
  int row = 0;
  int col = 0;
  bool operator==(const cursor_position&) const = default;
};

class vt_screen {
 public:
  vt_screen(int rows, int cols);
  ~vt_screen();
  vt_screen(const vt_screen&) = delete;
  vt_screen& operator=(const vt_screen&) = delete;
  vt_screen(vt_screen&& other) noexcept;
  vt_screen& operator=(vt_screen&&) = delete;

  void feed(std::string_view bytes);
  // Bytes from 0x80 up as UTF-8 (a terminal in a UTF-8 locale) rather than as
  // the terminal's upper character set (libvterm's default).
  void decode_utf8(bool on);
  // The window changed its size. libvterm 0.1 keeps each row as it stood, cut at
  // the new right edge (as xterm does); it has no re-wrapping of its own.
  void resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // One row's text with trailing spaces removed.
  std::string line(int row) const;
  // `count` cells of one row as they stand, blanks as spaces.
  std::string cells(int row, int col, int count) const;
  // The character a cell shows (cells() and line() show anything beyond ASCII
  // as "?"); 0 for a blank.
  char32_t char_at(int row, int col) const;
  std::vector<std::string> lines() const;
  // First row whose trimmed text equals `text`, or -1.
  int find_line(std::string_view text) const;
  // Whether any row contains `text`.
  bool contains(std::string_view text) const;

  int color_at(int row, int col) const;
  // The colour the next written text would get.
  int pen_color() const;
  cursor_position cursor() const;
  bool cursor_visible() const { return cursor_visible_; }

  // The whole screen, for failure messages.
  std::string dump() const;

 private:
  int rows_;
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
};

}  // namespace e2e
