#include "screens/time_delay_dot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/scripted_console.h"

namespace versewright {
namespace {

using namespace std::chrono_literals;
using effect = scripted_console::effect;

struct dot_run {
  int color;
  int count;
};

struct pause_case {
  std::int16_t ticks;
  std::vector<dot_run> dots;
};

// Dot colours as runs, first dot first, straight from the colour table.
const pause_case pause_cases[] = {
    {0, {}},
    {40, {{3, 10}, {13, 10}, {14, 10}}},
    {80, {{5, 10}, {14, 10}, {4, 10}, {2, 10}, {3, 10}, {13, 10}, {14, 10}}},
    {170, {{5, 100}, {14, 10}, {4, 10}, {2, 10}, {3, 10}, {13, 10}, {14, 10}}},
};

void PrintTo(const pause_case& p, std::ostream* os) { *os << p.ticks << " ticks"; }

class pause_table : public ::testing::TestWithParam<pause_case> {};

TEST_P(pause_table, dots_colours_and_waiting) {
  const auto& [ticks, runs] = GetParam();
  scripted_console c;
  TIMEDELAYDOT(c, ticks);

  // Every tick hides the cursor and waits; a dot tick then sets its colour and
  // writes one dot; the last ten ticks only wait.
  std::string expected;
  for (const auto& run : runs)
    for (int i = 0; i < run.count; ++i)
      expected += "{hide}{wait 75}{c" + std::to_string(run.color) + "}.";
  for (int i = 0; i < std::min<int>(ticks, 10); ++i) expected += "{hide}{wait 75}";
  expected += "{c15}{show}";
  EXPECT_EQ(c.transcript(), expected);

  int dots = 0;
  for (const auto& run : runs) dots += run.count;
  EXPECT_EQ(c.output(), std::string(static_cast<std::size_t>(dots), '.'));
  EXPECT_EQ(dots, ticks > 10 ? ticks - 10 : 0);
  EXPECT_EQ(c.elapsed(), ticks * 75ms);
  EXPECT_EQ(c.color(), 15);
  EXPECT_TRUE(c.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(ticks, pause_table, ::testing::ValuesIn(pause_cases),
                         [](const ::testing::TestParamInfo<pause_case>& pause_info) {
                           return std::to_string(pause_info.param.ticks);
                         });

TEST(pause, a_count_below_one_only_restores_white_and_the_cursor) {
  for (const std::int16_t ticks : {std::int16_t{-1}, std::int16_t{-32768}}) {
    scripted_console c;
    c.set_color(3);
    c.hide_cursor();
    TIMEDELAYDOT(c, ticks);
    EXPECT_EQ(c.transcript(), "{c3}{hide}{c15}{show}") << ticks;
    EXPECT_EQ(c.elapsed(), 0ms) << ticks;
  }
}

TEST(pause, slow_writes_do_not_stretch_it) {
  // Three writes per dot tick at 5 ms each is 15 ms of a 75 ms tick: a pause that
  // slept 75 ms after each tick's writes would come out 80 x 5 + 70 x 10 ms long.
  scripted_console c;
  c.set_write_cost(5ms);
  TIMEDELAYDOT(c, 80);

  auto tick_end = c.elapsed();
  // The final colour and cursor writes come after the last deadline.
  tick_end -= 2 * 5ms;
  EXPECT_EQ(tick_end, 80 * 75ms);
  EXPECT_EQ(c.output(), std::string(70, '.'));

  // Each wait is what is left of its tick: the first tick paid one write, each
  // later dot tick three (colour, dot, hide), the silent ticks after the first one.
  std::vector<std::chrono::milliseconds> waits;
  for (const auto& e : c.events())
    if (e.kind == effect::sleep) waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(e.slept));
  ASSERT_EQ(waits.size(), 80u);
  EXPECT_EQ(waits[0], 70ms);
  for (std::size_t k = 1; k < 70; ++k) EXPECT_EQ(waits[k], 60ms) << "tick " << k + 1;
  EXPECT_EQ(waits[70], 60ms) << "first silent tick follows a dot";
  for (std::size_t k = 71; k < 80; ++k) EXPECT_EQ(waits[k], 70ms) << "tick " << k + 1;
}

// Stalls one chosen dot write, the way a terminal that stops reading for a moment does.
class stalling_console : public scripted_console {
 public:
  stalling_console(int stalled_write, clock::duration stall) : stalled_(stalled_write), stall_(stall) {}
  void write(std::string_view text) override {
    if (++writes_ == stalled_) set_write_cost(stall_);
    scripted_console::write(text);
    set_write_cost(clock::duration{});
  }

 private:
  int writes_ = 0;
  int stalled_;
  clock::duration stall_;
};

TEST(pause, a_stall_longer_than_a_tick_is_caught_up_not_carried) {
  // The fifth dot takes 200 ms to write, so the deadlines of ticks 6 and 7 have
  // already passed: those ticks do not wait and the pause is back on schedule.
  stalling_console c(5, 200ms);
  TIMEDELAYDOT(c, 40);
  EXPECT_EQ(c.elapsed(), 40 * 75ms);
  EXPECT_EQ(c.output(), std::string(30, '.'));
  std::size_t waits = 0;
  for (const auto& e : c.events()) waits += e.kind == effect::sleep;
  EXPECT_EQ(waits, 38u);
}

}  // namespace
}  // namespace versewright
