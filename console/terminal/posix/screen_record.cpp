#include "console/terminal/posix/screen_record.h"

namespace versewright {

void screen_record::clear() {
  runs_.clear();
  size_ = 0;
}

void screen_record::add(std::string_view text, int color) {
  if (text.empty()) return;
  if (runs_.empty() || runs_.back().color != color) {
    runs_.push_back({color, std::string(text)});
  } else {
    runs_.back().text.append(text);
  }
  size_ += text.size();
  if (size_ > capacity) trim();
}

std::string screen_record::last_row() const {
  std::string row;
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
    const std::size_t line_end = it->text.rfind('\n');
    if (line_end != std::string::npos) {
      row.insert(0, it->text, line_end + 1);
      break;
    }
    row.insert(0, it->text);
  }
  return row;
}

// Every byte but the line end takes one column (the screens are plain ASCII and
// an answer shows one "?" per character), so a line of n bytes takes n / cols
// rows, rounded up, and at least one: the count is exact. Rows counted too few
// would only draw lines that scroll away again; rows counted too many would stop
// too soon and leave the top of the screen empty, as counting bytes would for
// text of several bytes a column (UTF-8), were any ever to join the record.
std::size_t screen_record::hidden_above(std::size_t rows, std::size_t cols) const {
  if (rows == 0 || cols == 0) return 0;
  std::size_t offset = size_;  // of the byte being looked at, going back
  std::size_t line_length = 0;
  std::size_t rows_below = 0;  // taken by the lines after the one being measured
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
    for (auto ch = it->text.rbegin(); ch != it->text.rend(); ++ch) {
      --offset;
      if (*ch == '\n') {
        rows_below += line_length == 0 ? 1 : (line_length + cols - 1) / cols;
        if (rows_below >= rows) return offset + 1;
        line_length = 0;
      } else if (*ch != '\r') {
        ++line_length;
      }
    }
  }
  return 0;
}

// Drops the oldest lines until what is left fits the smaller size. The cut goes
// just after a line end, so the replay starts at the start of a row; only a
// line too long for that is cut inside, keeping its end.
void screen_record::trim() {
  const std::size_t excess = size_ - kept_after_trim;
  std::size_t offset = 0;  // of the current run's first byte in the whole record
  for (const run& r : runs_) {
    if (offset + r.text.size() > excess) {
      const std::size_t from = excess > offset ? excess - offset : 0;
      const std::size_t line_end = r.text.find('\n', from);
      if (line_end != std::string::npos) {
        if (offset + line_end + 1 < size_) drop_front(offset + line_end + 1);
        else drop_front(excess);  // that line end is the last byte: keep the end of its line
        return;
      }
    }
    offset += r.text.size();
  }
  drop_front(excess);
}

void screen_record::drop_front(std::size_t bytes) {
  size_ -= bytes;
  while (bytes > 0) {
    run& first = runs_.front();
    if (first.text.size() <= bytes) {
      bytes -= first.text.size();
      runs_.pop_front();
    } else {
      first.text.erase(0, bytes);
      bytes = 0;
    }
  }
}

}  // namespace versewright
