#pragma once
// A console for tests and fuzzing: input comes from a script, output is recorded
// with the colour it was written in, and time is a stand-in clock that only moves
// when the program sleeps (or when a test charges a cost per write). The plan
// file's stand-in is console/plan_file/scripted_plan_store.h.

#include <cstddef>
#include <string>
#include <vector>

#include "console/console.h"

namespace versewright {

class scripted_console : public console {
 public:
  static constexpr int default_color = -1;  // the terminal's own colour, before any set_color

  enum class effect { text, color, clear, hide_cursor, show_cursor, sleep };
  struct event {
    effect kind;
    std::string text;          // effect::text
    int color = default_color;  // colour in force (text) or chosen (color)
    clock::duration slept{};   // effect::sleep
  };

  explicit scripted_console(std::string input = {});

  void write(std::string_view text) override;
  void clear_screen() override;
  void set_color(int color) override;
  void hide_cursor() override;
  void show_cursor() override;
  clock::time_point now() override;
  void sleep_until(clock::time_point deadline) override;
  int read_char() override;

  // What happened, in order.
  const std::vector<event>& events() const { return events_; }
  // All text written since the start (or since the last clear when asked).
  std::string output() const;
  std::string output_since_clear() const;
  // Output with effects spelled inline, for compact expectations:
  // "{c15}" colour, "{clear}", "{hide}", "{show}", "{wait 75}" (milliseconds).
  std::string transcript() const;

  int color() const { return color_; }
  bool cursor_visible() const { return cursor_visible_; }
  clock::duration elapsed() const { return now_ - start_; }
  std::size_t input_left() const { return input_.size() - input_pos_; }
  std::size_t reads_after_end() const { return reads_after_end_; }

  // Time charged to every write, to show that slow output does not stretch pauses.
  void set_write_cost(clock::duration cost) { write_cost_ = cost; }


 private:
  std::string input_;
  std::size_t input_pos_ = 0;
  std::size_t reads_after_end_ = 0;
  std::vector<event> events_;
  int color_ = default_color;
  bool cursor_visible_ = true;
  clock::time_point start_{};
  clock::time_point now_{};
  clock::duration write_cost_{};
};

}  // namespace versewright
