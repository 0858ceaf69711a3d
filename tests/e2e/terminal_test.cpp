// The terminal as a user types on it: keys typed during a pause, editing an
// answer, the terminal's settings during and after a run, and odd standard
// streams (a non-blocking terminal, closed or redirected descriptors).

#include <gtest/gtest.h>

#include <filesystem>

#include "harness/pauses.h"
#include "plan/plan_text.h"
#include "screen_checks.h"
#include "terminal_checks.h"

namespace e2e {
namespace {

TEST(type_ahead, keys_typed_during_the_title_wait_unseen_then_answer_the_menu) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(in_title_pause(run));
  EXPECT_TRUE(settings_taken(run));
  run.type("1\r");
  // Nobody answers the menu: the keys typed ahead do.
  ASSERT_TRUE(run.wait_for_text(total_question)) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  // The title screen, up to the first clear, shows the banner and the dots only.
  const vt_screen title = run.replay(nth_offset(run.log(), clear_screen, 1));
  EXPECT_TRUE(shows_title(title));
  EXPECT_TRUE(dots_are(title, 16, 0, pause_dots(80)));
  EXPECT_EQ(title.line(17), "") << title.dump();
  // The menu's prompt shows the answer typed ahead, and the next question follows.
  const vt_screen menu = run.replay(nth_offset(run.log(), clear_screen, 3));
  EXPECT_TRUE(lines_are(menu, 11, {"", "", menu_question, "> 1", ""}));
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

TEST(line_editing, an_answer_edited_with_the_arrow_keys) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  // "1x00", Left, Left, Backspace, "2": the answer is 1200.
  ASSERT_TRUE(run.answer_prompt(2, "1x00\x1b[D\x1b[D\x7f" "2")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(lines_are(run.screen(), 0, {"", total_question, "> 1200", closing_line}));
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

TEST(line_editing, home_end_and_an_unknown_key_at_the_menu) {
  temp_dir dir;
  session run(in(dir));
  // "2", Home, F5 (swallowed), Delete, "1", End: the answer is 1.
  ASSERT_TRUE(run.answer_prompt(1, "2\x1b[H\x1b[15~\x1b[3~" "1\x1b[F")) << run.screen().dump();
  ASSERT_TRUE(run.wait_for_text(total_question)) << run.screen().dump();
  const vt_screen menu = run.replay(nth_offset(run.log(), clear_screen, 3));
  EXPECT_TRUE(lines_are(menu, 13, {menu_question, "> 1", ""}));
  run.child().send_signal(SIGTERM);
  run.finish();
}

TEST(terminal_settings, given_back_after_a_complete_run_with_the_cursor_in_column_1) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(in_title_pause(run));
  EXPECT_TRUE(settings_taken(run));
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "369")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_EQ(run.screen().cursor().col, 0) << run.screen().dump();
  EXPECT_EQ(run.screen().line(run.screen().cursor().row), "") << run.screen().dump();
}

TEST(odd_streams, a_non_blocking_terminal_works_as_any_other) {
  temp_dir dir;
  launch_options options = in(dir);
  options.nonblocking_terminal = true;
  session run(options);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(lines_are(run.screen(), 0, {"", total_question, "> 1200", closing_line, std::string(30, '.')}));
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

TEST(odd_streams, closed_input_with_output_redirected_is_the_end_of_input) {
  // The terminal the program opens must not land on descriptor 0 and be read.
  temp_dir dir;
  launch_options options = in(dir);
  options.input = input_source::closed;
  options.stdout_file = dir / "stdout.txt";
  session run(options);
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(3)) << status.describe();
  EXPECT_NE(run.screen().find_line(input_ended), -1) << run.screen().dump();
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_EQ(dir.read("stdout.txt"), "");
  EXPECT_FALSE(dir.exists(plan_file));
}

TEST(odd_streams, closed_output_still_shows_a_stop_on_the_screen) {
  temp_dir dir;
  std::filesystem::create_directory(dir / plan_file);
  dir.write("answers.txt", "1\n1200\n");
  launch_options options = in(dir);
  options.input = input_source::file;
  options.input_file = dir / "answers.txt";
  options.arguments = {"-c", "exec \"$0\" >&-", program_path()};
  session run(options, "/bin/sh");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(21)) << status.describe();
  EXPECT_NE(run.screen().find_line("Runtime error 21: cannot create Reading_Schedule.txt: Is a directory"), -1)
      << run.screen().dump();
  EXPECT_TRUE(terminal_restored(run));
}

TEST(odd_streams, errors_into_a_closed_pipe_still_end_with_status_3) {
  // versewright </dev/null 2>&1 | true: by the time input ends, nobody reads the
  // pipe. The report is lost there but shown on the screen, and no SIGPIPE kills us.
  temp_dir dir;
  launch_options options = in(dir);
  options.arguments = {"-c", "\"$0\" </dev/null 2>&1 | true; exit \"${PIPESTATUS[0]}\"", program_path()};
  session run(options, "/bin/bash");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(3)) << status.describe();
  EXPECT_NE(run.screen().find_line(input_ended), -1) << run.screen().dump();
  EXPECT_TRUE(terminal_restored(run));
}

}  // namespace
}  // namespace e2e
