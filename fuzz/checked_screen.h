#pragma once
// The console's side of the line editor in line_editor_fuzz: a terminal
// emulator (libvterm, as the end-to-end tests read screens) that the editor
// draws on, with the lines above the prompt and the prompt as a console would
// have drawn them, checked after every key. It is built apart from the
// fuzzer's own code and without coverage: its checks read the whole answer
// after each key, and tracing every one of their comparisons for the fuzzer
// made a long answer a hundred times slower.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal/line_editor.h"
#include "harness/vt_screen.h"

namespace versewright::fuzz {

class checked_screen final : public edit_screen {
 public:
  checked_screen(int columns, std::string prompt);

  // A fresh screen up to the prompt, as the console has it when a question waits.
  void start_line();

  void echo(std::string_view bytes) override;
  void redraw(std::string_view line) override;
  void entered(std::string_view shown) override { entered_ = shown; }
  int columns() override { return terminal_.cols(); }

  // What bash writes around Ctrl-Z and fg.
  void shell_lines_at_a_stop();
  // The window takes a new width, tall enough for the answer so far.
  void resize(int columns);

  // After a key: the rows above as they were; from the prompt's first row on,
  // the prompt and the answer's echo wrapped at the width, one printable
  // character a cell (spaces painted over a longer answer the edit replaced
  // count with it), and nothing after it; the cursor on the answer, at one
  // of its characters or right after the last. Aborts, telling what failed.
  void check_after_key();
  // After Enter: the echo as it stood, the cursor at the start of the row
  // after it, the answer `line` within the cap, and what the editor said it
  // shows is what the screen shows.
  void check_entered(const std::string& line);

 private:
  [[noreturn]] void fail(const char* what, int line) const;
  int rows_for(int columns, std::size_t answer) const;
  int rows_above() const;
  void blank_cells();
  void written(std::string_view bytes);
  e2e::vt_screen::area take_rows();
  void check_whole_screen(int above_rows);
  void check_changed_cells(std::size_t from, std::size_t to);
  // From row `first` on, every cell, blanks as NUL.
  std::string_view cells_from(int first) const;

  std::string prompt_;
  e2e::vt_screen terminal_;
  std::string cells_;  // the emulator's cells as last read, one byte each, row after row
  std::optional<std::string> entered_;
  std::size_t shown_size_ = 0;  // of the answer's echo at the last look
  // Where the echo ended at the last look (in cells_), once the whole screen was looked at.
  std::optional<std::size_t> end_;
};

}  // namespace versewright::fuzz
