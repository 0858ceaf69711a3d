#pragma once
// A terminal emulator (libvterm) that the program's output is fed into, so tests
// read back what a user would see: characters, their colours, the cursor.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Colour of a cell as the terminal's palette index (0..15 for SGR 30-37, 90-97).
inline constexpr int default_color = -1;  // no SGR colour in force (SGR 39 or 0)
inline constexpr int rgb_color = -2;      // a direct colour; this program never sends one

struct rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const rgb&) const = default;
};

// The colours a terminal shows: its own (default) foreground and background,
// and the 16 of SGR 30-37 and 90-97 (xterm's).
struct palette {
  rgb foreground;
  rgb background;
  std::array<rgb, 16> colors;
};
// Light grey on black, as most terminals start.
palette dark_palette();
// Black on white, as xterm, rxvt-unicode and macOS Terminal start.
palette light_palette();

// The terminal a screen stands for.
struct terminal_kind {
  palette colors = dark_palette();
  // Whether erasing (ESC[J, ESC[K, ESC[X, ESC[@) and the rows a line feed
  // scrolls in fill with the pen's background, as libvterm, xterm and the
  // Linux console do; without it (GNU screen by default) those cells take the
  // terminal's own.
  bool background_erase = true;
  // Whether bold text in colours 0-7 shows as 8-15, as xterm and the Linux
  // console show it (tmux sends the bright colours so to a terminal that names
  // only eight).
  bool bold_is_bright = false;
};

namespace detail {
// What libvterm's callbacks report, kept where they can reach it.
struct screen_events {
  bool cursor_visible = true;
  // The cursor's colour as the last OSC 12 set it; empty for the terminal's own
  // (none set, or given back by OSC 112 with its ";").
  std::string cursor_color;
  // The cells written, erased or moved since last asked: rows and columns
  // from first to last, all -1 for none.
  int first_row = -1;
  int last_row = -1;
  int first_col = -1;
  int last_col = -1;
};
}  // namespace detail

struct cursor_position {
  int row = 0;
  int col = 0;
  bool operator==(const cursor_position&) const = default;
};

class vt_screen {
 public:
  vt_screen(int rows, int cols, const terminal_kind& kind = {});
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
  // The background's palette index, default_color for the terminal's own.
  int background_at(int row, int col) const;
  // The cell as it looks: blank (a space or nothing) or not, and its colours
  // as this terminal's palette shows them, reverse video included.
  struct look {
    bool blank;
    rgb foreground;
    rgb background;
  };
  look look_at(int row, int col) const;
  const palette& colors() const { return kind_.colors; }
  // The colours the next written text would get.
  int pen_color() const;
  int pen_background() const;
  cursor_position cursor() const;
  bool cursor_visible() const { return events_.cursor_visible; }
  // The colour OSC 12 gave the cursor ("#8c8c8c"), empty for the terminal's own.
  const std::string& cursor_color() const { return events_.cursor_color; }
  // The cells written, erased or moved since the last call (or since the
  // screen was made) lie in these rows and columns, first to last; all -1
  // for none. A check made after each change need read only these again.
  struct area {
    int first_row = -1;
    int last_row = -1;
    int first_col = -1;
    int last_col = -1;
  };
  area take_changed_area();

  // The whole screen, for failure messages.
  std::string dump() const;

 private:
  void feed_text(std::string_view text);
  void feed_to_vterm(std::string_view bytes);
  void erase_to_the_terminals_background(std::string_view erase);

  int rows_;
  int cols_;
  terminal_kind kind_;
  // The start of an escape sequence not yet complete, held back until it is
  // (without background-colour erase, an erase must be seen whole).
  std::string unfinished_;
  VTerm* vt_;
  VTermScreen* screen_;
  detail::screen_events events_;
};

}  // namespace e2e
