/*
 * Output calls record events in one ordered log, then advance the clock by the write cost.
 * Sleeping logs the gap and jumps the clock to the deadline, while reading input touches neither
 * log nor clock. The string builders replay the log on each call, so they hold no state of their
 * own.
 */
#include "console/scripted_console.h"

namespace versewright {

scripted_console::scripted_console(std::string input) : input_(std::move(input)) {
  // Starting an hour past the epoch makes a default time_point already past as a deadline.
  start_ = now_ = clock::time_point{} + std::chrono::hours(1);
}

void scripted_console::write(std::string_view text) {
  // Back-to-back writes merge into one event, so how the text was split does not show.
  if (!events_.empty() && events_.back().kind == effect::text && events_.back().color == color_) {
    events_.back().text += text;
  } else {
    events_.push_back({effect::text, std::string(text), color_, {}});
  }
  now_ += write_cost_;
}

void scripted_console::clear_screen() {
  events_.push_back({effect::clear, {}, color_, {}});
  now_ += write_cost_;
}

void scripted_console::set_color(int color) {
  color_ = color;
  events_.push_back({effect::color, {}, color, {}});
  now_ += write_cost_;
}

void scripted_console::hide_cursor() {
  cursor_visible_ = false;
  events_.push_back({effect::hide_cursor, {}, color_, {}});
  now_ += write_cost_;
}

void scripted_console::show_cursor() {
  cursor_visible_ = true;
  events_.push_back({effect::show_cursor, {}, color_, {}});
  now_ += write_cost_;
}

console::clock::time_point scripted_console::now() { return now_; }

void scripted_console::sleep_until(clock::time_point deadline) {
  // Only the time still left is logged: with a 30 ms write cost, one write before a 75 ms deadline
  // leaves a 45 ms sleep, and a passed deadline logs nothing.
  if (deadline <= now_) return;
  events_.push_back({effect::sleep, {}, color_, deadline - now_});
  now_ = deadline;
}

int scripted_console::read_char() {
  if (input_pos_ >= input_.size()) {
    ++reads_after_end_;
    return -1;
  }
  // The cast keeps byte 0xff at 255, distinct from the -1 for end of input.
  return static_cast<unsigned char>(input_[input_pos_++]);
}

std::string scripted_console::output() const {
  std::string all;
  for (const auto& e : events_)
    if (e.kind == effect::text) all += e.text;
  return all;
}

std::string scripted_console::output_since_clear() const {
  std::string all;
  for (const auto& e : events_) {
    if (e.kind == effect::clear) all.clear();
    if (e.kind == effect::text) all += e.text;
  }
  return all;
}

std::string scripted_console::transcript() const {
  std::string all;
  for (const auto& e : events_) {
    switch (e.kind) {
      case effect::text: all += e.text; break;
      case effect::color: all += "{c" + std::to_string(e.color) + "}"; break;
      case effect::clear: all += "{clear}"; break;
      case effect::hide_cursor: all += "{hide}"; break;
      case effect::show_cursor: all += "{show}"; break;
      case effect::sleep:
        // The cast truncates, so a 1.9 ms sleep reads {wait 1}.
        all += "{wait " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(e.slept).count()) +
               "}";
        break;
    }
  }
  return all;
}

}  // namespace versewright
