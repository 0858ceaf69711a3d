// Wrong answers and the end of input, typed or redirected, as a user meets them.

#include <gtest/gtest.h>

#include "harness/pauses.h"
#include "plan/plan_text.h"
#include "screen_checks.h"
#include "tests/case_names.h"

namespace e2e {
namespace {

TEST(wrong_answers, at_the_menu_then_mode_1) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(run.answer_prompt(1, "3")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "-1")) << run.screen().dump();
  // A word then a number on one line: one complaint, then the number at once.
  ASSERT_TRUE(run.answer_prompt(3, "x 1")) << run.screen().dump();
  // Prompts are numbered over the whole run, repeated ones included. The third answer fills two of
  // them: x is refused and the 1 behind it meets prompt 4 at once, so the page count is asked at
  // prompt 5.
  ASSERT_TRUE(run.answer_prompt(5, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  // The third clear wipes the answered menu, so the bytes before it rebuild that screen with its
  // complaints, from the question on row 13. The last prompt shows no answer, since the 1 was
  // typed on an earlier line.
  const vt_screen menu = run.replay(nth_offset(run.log(), clear_screen, 3));
  EXPECT_TRUE(lines_are(menu, 13,
                        {menu_question, "> 3", "", too_large, pick_again + "-1",
                         "", too_small, try_again + "x 1", "", invalid, try_again}));
  EXPECT_TRUE(lines_are(run.screen(), 0, {"", total_question, "> 1200", closing_line}));
  EXPECT_EQ(dir.read(plan_file), versewright::plan_text(versewright::single_count(1200)));
}

TEST(wrong_answers, at_the_page_count_then_1200) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  std::size_t next_prompt = 2;
  // The first is refused at prompt 2 and the fourth at prompt 5, which leaves prompt 6 for the
  // good answer. Only -5 is called too small: 0 and 40000 get the same complaint as a word.
  for (const char* answer : {"0", "abc", "-5", "40000"}) {
    ASSERT_TRUE(run.answer_prompt(next_prompt++, answer)) << run.screen().dump();
  }
  // The rest of a line after a number is dropped.
  ASSERT_TRUE(run.answer_prompt(next_prompt, "1200 pages")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  EXPECT_TRUE(lines_are(
      run.screen(), 0,
      {"", total_question, "> 0", "", invalid, try_again + "abc", "", invalid, try_again + "-5", "", too_small,
       try_again + "40000", "", invalid, try_again + "1200 pages", closing_line, std::string(30, '.')}));
  EXPECT_EQ(dir.read(plan_file), versewright::plan_text(versewright::single_count(1200)));
}

TEST(wrong_answers, two_counts_past_what_a_count_can_hold) {
  temp_dir dir;
  session run(in(dir));
  std::size_t next_prompt = 1;
  // 32767 Old Testament pages would leave the New Testament no count that fits.
  for (const char* answer : {"2", "abc", "32767", "900", "40000", "31900", "300"}) {
    ASSERT_TRUE(run.answer_prompt(next_prompt++, answer)) << run.screen().dump();
  }
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  EXPECT_TRUE(lines_are(run.screen(), 0,
                        {"", old_question, "> abc", "", invalid, try_again + "32767", "", old_testament_too_large,
                         try_again + "900", "", new_question, "> 40000", "", invalid, try_again + "31900", "",
                         sum_too_large, new_testament_again, try_again + "300", "", closing_line}));
  // Wrong answers leave no trace in the plan.
  EXPECT_EQ(dir.read(plan_file), versewright::plan_text(versewright::two_counts(900, 300)));
}

TEST(wrong_answers, control_bytes_in_redirected_answers_never_reach_the_screen) {
  temp_dir dir;
  // Escapes, a NUL and bytes above 127, each typed as an answer, then real ones.
  const std::string typed_escape = "\x1b[2J\x1b[31m";
  // The explicit length 3 keeps the NUL, which would otherwise end the string at once. Both bad
  // lines are refused at the menu, so 1 and 1200 still answer the menu and the page count.
  dir.write("answers.txt", typed_escape + "\n" + std::string("\0\xff\xfe", 3) + "\n1\n1200\n");
  launch_options options = in(dir);
  options.input = input_source::file;
  options.input_file = dir / "answers.txt";
  session run(options);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  const vt_screen menu = run.replay(nth_offset(run.log(), clear_screen, 3));
  EXPECT_TRUE(lines_are(menu, 13, {menu_question, ">", "", invalid, try_again, "", invalid, try_again, ""}));
  // The typed escape ends in a switch to red, which would show here had it got through.
  EXPECT_EQ(menu.pen_color(), ansi::white);
  EXPECT_FALSE(run.log().find(typed_escape));
  for (char byte : std::string("\0\xff\xfe", 3)) {
    // The cast through unsigned char prints 255 and 254 for the last two bytes, not negative
    // numbers where char is signed.
    EXPECT_FALSE(run.log().find(std::string(1, byte))) << "byte " << static_cast<int>(static_cast<unsigned char>(byte));
  }
  EXPECT_EQ(run.log().count(clear_screen), 3u);
  EXPECT_EQ(dir.read(plan_file), versewright::plan_text(versewright::single_count(1200)));
}

// ---- End of input --------------------------------------------------------------

struct input_end_case {
  const char* name;
  input_source source;
  const char* answers;  // the whole redirected input (file or pipe)
  const char* last_question;
  bool earlier_plan;  // a plan file from an earlier run is there
  bool errors_into_a_pipe = false;  // else into a file
  // The answers read from the working directory itself (versewright < .):
  // every read fails (EISDIR), which ends the input at once, as its end would.
  bool input_is_the_directory = false;
};

class input_ends : public ::testing::TestWithParam<input_end_case> {};

TEST_P(input_ends, stops_with_status_3_and_leaves_the_plan_alone) {
  const input_end_case& c = GetParam();
  temp_dir dir;
  const std::string earlier = "an earlier plan\r\n";
  if (c.earlier_plan) dir.write(plan_file, earlier);
  dir.write("answers.txt", c.answers);
  launch_options options = in(dir);
  options.input = c.source;
  options.input_file = c.input_is_the_directory ? dir.path() : dir / "answers.txt";
  std::string program = program_path();
  if (c.errors_into_a_pipe) {
    // versewright 2>&1 >/dev/tty | cat >stderr.txt: the screens and standard
    // output on the terminal, the error output through a pipe.
    options.arguments = {"-c", "\"$0\" 2>&1 >/dev/tty | cat >stderr.txt; exit \"${PIPESTATUS[0]}\"", program};
    program = "/bin/bash";
  } else {
    options.stderr_file = dir / "stderr.txt";
  }
  session run(options, program);
  if (c.source == input_source::pipe) {
    run.child().write_input(c.answers);
    run.child().close_input();
  }
  const exit_status status = run.finish();

  EXPECT_TRUE(status.exited_with(3)) << status.describe();
  // A line as a Unix tool reads it: no CR before the LF.
  EXPECT_EQ(dir.read("stderr.txt"), input_ended + "\n");
  EXPECT_TRUE(run.screen().contains(c.last_question)) << run.screen().dump();
  EXPECT_FALSE(run.screen().contains(closing_line));
  EXPECT_TRUE(terminal_restored(run));
  if (c.earlier_plan) {
    EXPECT_EQ(dir.read(plan_file), earlier);
  } else {
    EXPECT_FALSE(dir.exists(plan_file));
  }
}

INSTANTIATE_TEST_SUITE_P(
    where, input_ends,
    ::testing::Values(
        input_end_case{"empty_input_at_the_menu", input_source::file, "", "Please enter your choice.", false},
        input_end_case{"closed_input_at_the_menu", input_source::closed, "", "Please enter your choice.", false},
        input_end_case{"at_the_page_count_errors_into_a_pipe", input_source::file, "1\n", "your Bible has.", false,
                       true},
        input_end_case{"after_wrong_counts", input_source::file, "1\nabc 0\n-7", "your Bible has.", false},
        input_end_case{"pipe_closed_at_the_old_testament_count", input_source::pipe, "2\n", "in your Old Testament.",
                       false},
        input_end_case{"at_the_new_testament_count", input_source::file, "2\n900\n", "in your New Testament.", true},
        input_end_case{"a_directory_for_answers_fails_its_first_read", input_source::file, "",
                       "Please enter your choice.", true, false, true}),
    test_support::case_name());

TEST(input_ends_typed, ctrl_d_at_the_page_count) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.wait_for_text(total_question)) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "")) << run.screen().dump();  // an empty line is no answer
  // Byte 4 is what Ctrl-D sends. It goes out alone, without Enter, on a line where nothing has
  // been typed since the empty one.
  run.type("\x04");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(3)) << status.describe();
  EXPECT_TRUE(run.screen().contains(input_ended)) << run.screen().dump();
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_FALSE(dir.exists(plan_file));
}

}  // namespace
}  // namespace e2e
