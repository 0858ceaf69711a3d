#pragma once
// What the console has drawn since the screen was last cleared: its text, in
// the colours it was written in. After a stop or a resize the terminal may show
// anything (the shell's job lines, rows re-wrapped at a new width), so the
// console clears the screen and draws this again; the screens and questions
// never know it happened.
//
// One screen is a few KB (the title, the largest, under 2 KB). A screen that
// keeps growing without a clear (a question answered wrongly again and again)
// keeps only its last part: at most `capacity` bytes, cut at a line end, which
// is all a terminal can show anyway and starts the replay on a fresh row.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace versewright {

class screen_record {
 public:
  static constexpr std::size_t capacity = std::size_t{32} * 1024;
  // What is kept when the capacity is passed, so trimming is rare.
  static constexpr std::size_t kept_after_trim = capacity * 3 / 4;

  // Text in one colour (a PC palette colour).
  struct run {
    int color;
    std::string text;
  };

  void clear();
  void add(std::string_view text, int color);

  const std::deque<run>& runs() const { return runs_; }
  std::size_t size() const { return size_; }
  // The text since the last line end: what stands on the cursor's row.
  std::string last_row() const;
  // How many bytes at the front a replay may leave out on a screen `rows` high
  // and `cols` wide: the lines above the last ones that fill it, which would
  // scroll off the top anyway. Always a line start; 0 for a size not known.
  std::size_t hidden_above(std::size_t rows, std::size_t cols) const;

 private:
  void trim();
  void drop_front(std::size_t bytes);

  std::deque<run> runs_;
  std::size_t size_ = 0;
};

}  // namespace versewright
