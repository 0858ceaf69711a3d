#include "checked_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace versewright::fuzz {

namespace {

// Some screen above the prompt, so a cursor moved up too far shows: three
// lines, each wrapped at the width.
const std::string above_line = "text above";
const std::string above = above_line + "\r\n" + above_line + "\r\n" + above_line + "\r\n";

std::size_t rows_of(std::size_t text, std::size_t width) { return (text + width - 1) / width; }

}  // namespace

#define REQUIRE(condition) ((condition) ? void(0) : fail(#condition, __LINE__))

checked_screen::checked_screen(int columns, std::string prompt)
    : prompt_(std::move(prompt)), terminal_(rows_for(columns, 0), columns) {
  blank_cells();
}

void checked_screen::start_line() {
  // No taller than the question needs: the screen grows again with a long
  // answer, and a short one then reads only rows it may use.
  if (terminal_.rows() > rows_for(terminal_.cols(), 0)) {
    terminal_.resize(rows_for(terminal_.cols(), 0), terminal_.cols());
    blank_cells();
    end_.reset();
  }
  terminal_.feed("\x1b[2J\x1b[H" + above + prompt_);
}

void checked_screen::echo(std::string_view bytes) { written(bytes); }

void checked_screen::redraw(std::string_view line) {
  terminal_.feed("\x1b[2J\x1b[H" + above + prompt_);
  written(line);
}

void checked_screen::shell_lines_at_a_stop() {
  terminal_.feed("\r\n[1]+  Stopped                 versewright\r\n$ fg\r\nversewright\r\n");
}

void checked_screen::resize(int columns) {
  terminal_.resize(rows_for(columns, shown_size_), columns);
  blank_cells();
  end_.reset();
}

void checked_screen::check_after_key() {
  const e2e::vt_screen::area changed = take_rows();
  const auto width = static_cast<std::size_t>(terminal_.cols());
  const int above_rows = rows_above();
  // Cells counted from the top left, row after row: the answer starts here.
  const std::size_t start = static_cast<std::size_t>(above_rows) * width + prompt_.size();
  if (!end_) {
    check_whole_screen(above_rows);
  } else if (changed.first_row >= 0) {
    const std::size_t from =
        static_cast<std::size_t>(changed.first_row) * width + static_cast<std::size_t>(changed.first_col);
    const std::size_t to =
        static_cast<std::size_t>(changed.last_row) * width + static_cast<std::size_t>(changed.last_col) + 1;
    if (from < start) {
      check_whole_screen(above_rows);
    } else {
      check_changed_cells(from, to);
    }
  }
  const std::size_t shown = *end_ - start;
  REQUIRE(shown <= line_editor::max_line);

  const e2e::cursor_position at = terminal_.cursor();
  REQUIRE(at.row >= above_rows && at.col >= 0 && static_cast<std::size_t>(at.col) < width);
  const std::size_t position = static_cast<std::size_t>(at.row) * width + static_cast<std::size_t>(at.col);
  REQUIRE(position >= start && position <= *end_);

  // Never scrolled: the screen grows before the answer could reach its
  // bottom. A key adds one character at most, and the editor asks for a byte
  // after every key but those a sequence cut short gives back (four at most).
  shown_size_ = shown;
  if (terminal_.rows() < rows_for(terminal_.cols(), shown_size_)) {
    terminal_.resize(rows_for(terminal_.cols(), shown_size_ + 8 * width), terminal_.cols());
    cells_.resize(static_cast<std::size_t>(terminal_.rows()) * width, '\0');
  }
}

// Every cell: the lines above, the prompt, the echo and nothing after it.
void checked_screen::check_whole_screen(int above_rows) {
  const auto width = static_cast<std::size_t>(terminal_.cols());
  std::string line_above = above_line;
  line_above.resize(rows_of(above_line.size(), width) * width, '\0');
  REQUIRE(std::string_view(cells_).substr(0, 3 * line_above.size()) == line_above + line_above + line_above);
  const std::size_t start = static_cast<std::size_t>(above_rows) * width + prompt_.size();
  REQUIRE(std::string_view(cells_).substr(start - prompt_.size(), prompt_.size()) == prompt_);
  std::size_t end = cells_.find('\0', start);
  if (end == std::string::npos) end = cells_.size();
  for (std::size_t at = start; at < end; ++at) REQUIRE(cells_[at] >= 0x20 && cells_[at] <= 0x7e);
  REQUIRE(cells_.find_first_not_of('\0', end) == std::string::npos);
  end_ = end;
}

// The cells that changed lie from `from` up to `to`, all after the prompt,
// and the screen held before they changed: these cells alone decide where the
// echo ends now and whether the screen still holds.
void checked_screen::check_changed_cells(std::size_t from, std::size_t to) {
  const std::size_t end = *end_;
  const auto printable = [&](std::size_t first, std::size_t last) {
    for (std::size_t at = first; at < last; ++at) REQUIRE(cells_[at] >= 0x20 && cells_[at] <= 0x7e);
  };
  const auto blank = [&](std::size_t first, std::size_t last) {
    for (std::size_t at = first; at < last; ++at) REQUIRE(cells_[at] == '\0');
  };
  if (end < from) {
    // The echo ends before them: they must all be blank.
    blank(from, to);
    return;
  }
  const std::size_t first_blank = cells_.find('\0', from);
  if (first_blank < to) {
    // The echo ends among them, and nothing of it may stand after them.
    printable(from, first_blank);
    blank(first_blank, to);
    REQUIRE(end <= to);
    end_ = first_blank;
  } else {
    // The echo goes on through them to where it ended, or just past them.
    printable(from, to);
    end_ = std::max(end, to);
  }
}

void checked_screen::check_entered(const std::string& line) {
  REQUIRE(line.size() <= line_editor::max_line);
  REQUIRE(entered_.has_value());
  take_rows();
  const auto width = static_cast<std::size_t>(terminal_.cols());
  const int above_rows = rows_above();
  const std::string_view text = cells_from(above_rows);
  const std::string expected = prompt_ + *entered_;
  REQUIRE(text.substr(0, expected.size()) == expected);
  // After it, cells never written, or spaces the editor painted over a longer
  // answer it replaced (it paints rather than erases, to keep the background).
  REQUIRE(text.find_first_not_of(std::string_view("\0 ", 2), expected.size()) == std::string_view::npos);
  const std::size_t rows_taken = expected.empty() ? 1 : rows_of(expected.size(), width);
  REQUIRE(terminal_.cursor() == (e2e::cursor_position{above_rows + static_cast<int>(rows_taken), 0}));
  bool single_bytes = true;
  for (char ch : line) single_bytes = single_bytes && static_cast<unsigned char>(ch) < 0x80;
  if (single_bytes) {
    // Byte for byte: printable ASCII as itself, a tab as a space, any other control as "?".
    REQUIRE(entered_->size() == line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      const char echo = byte >= 0x20 && byte <= 0x7e ? line[i] : byte == '\t' ? ' ' : '?';
      REQUIRE((*entered_)[i] == echo);
    }
  } else {
    // A character is one to four bytes.
    REQUIRE(entered_->size() <= line.size() && line.size() <= 4 * entered_->size());
  }
  entered_.reset();
}

void checked_screen::fail(const char* what, int line) const {
  std::fprintf(stderr, "checked_screen.cpp:%d: %s does not hold\n", line, what);
  const std::string dump = terminal_.dump();
  std::size_t end = 0;
  for (int row = 0; row < 48 && end != std::string::npos; ++row) end = dump.find('\n', end + 1);
  std::fprintf(stderr, "%s\n(cursor at %d,%d; prompt \"%s\")\n", dump.substr(0, end).c_str(), terminal_.cursor().row,
               terminal_.cursor().col, prompt_.c_str());
  std::abort();
}

// Rows for the lines above, the prompt and an answer a few keys longer than
// `answer`, the row the cursor goes to at Enter, and two spare.
int checked_screen::rows_for(int columns, std::size_t answer) const {
  const auto width = static_cast<std::size_t>(columns);
  return static_cast<int>(3 * rows_of(above_line.size(), width) + rows_of(prompt_.size() + answer + 8, width) + 3);
}

int checked_screen::rows_above() const {
  return 3 * static_cast<int>(rows_of(above_line.size(), static_cast<std::size_t>(terminal_.cols())));
}

// Until the emulator says otherwise: it tells of every row at the start and
// after a resize.
void checked_screen::blank_cells() {
  cells_.assign(static_cast<std::size_t>(terminal_.rows()) * static_cast<std::size_t>(terminal_.cols()), '\0');
}

void checked_screen::written(std::string_view bytes) {
  // Text, line ends, the bell and escape sequences: nothing typed reaches the
  // terminal as a control of its own.
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    REQUIRE((byte >= 0x20 && byte <= 0x7e) || byte == 0x1b || byte == '\r' || byte == '\n' || byte == '\a');
  }
  terminal_.feed(bytes);
}

// The cells changed since the last look, read again from the emulator; the
// others stand as they were.
e2e::vt_screen::area checked_screen::take_rows() {
  const e2e::vt_screen::area changed = terminal_.take_changed_area();
  const auto width = static_cast<std::size_t>(terminal_.cols());
  for (int row = changed.first_row; row >= 0 && row <= changed.last_row && row < terminal_.rows(); ++row) {
    for (int col = changed.first_col; col <= changed.last_col && col < terminal_.cols(); ++col) {
      const char32_t ch = terminal_.char_at(row, col);
      // Anything past ASCII stands out as DEL, which no echo holds.
      cells_[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(col)] =
          ch < 0x80 ? static_cast<char>(ch) : '\x7f';
    }
  }
  return changed;
}

std::string_view checked_screen::cells_from(int first) const {
  return std::string_view(cells_).substr(static_cast<std::size_t>(first) *
                                         static_cast<std::size_t>(terminal_.cols()));
}

}  // namespace versewright::fuzz
