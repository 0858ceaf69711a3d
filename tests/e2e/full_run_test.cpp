// Whole runs from the title to the closing dots, read back from the terminal.

#include <gtest/gtest.h>

#include "harness/pauses.h"
#include "plan/plan_text.h"
#include "screen_checks.h"

namespace e2e {
namespace {

// Plays complete successful runs of the program on a pseudo-terminal and checks what the user saw,
// the exit status and the plan file left in a temporary directory. Answers go in first, either
// typed at the prompts or read from a file, and finish() then waits for the program to end.
// Because the session logs the terminal's bytes, a screen that is long gone can be rebuilt
// afterwards by replaying the log up to a chosen clear or cursor escape. Plan files are compared
// whole with plan_for and, at the telling places, with literal text.
const std::string closing_dots(30, '.');

TEST(whole_run, single_count_of_1200_pages) {
  temp_dir dir;
  session run(in(dir));

  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  // This question stands on the screen that the third clear opens, so once it is answered the log
  // reaches far enough for the replays below.
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();

  // Title and its dots as they stood just before the first clear.
  const vt_screen title = run.replay(nth_offset(run.log(), clear_screen, 1));
  EXPECT_TRUE(shows_title(title));
  EXPECT_TRUE(dots_are(title, 16, 0, pause_dots(80)));
  const vt_screen before_dots = run.replay(nth_offset(run.log(), hide_cursor, 1));
  EXPECT_EQ(before_dots.cursor(), (cursor_position{16, 0})) << "the banner leaves the cursor below its 16 lines";

  // The box and the question on a screen cleared twice, as answered.
  const vt_screen menu = run.replay(nth_offset(run.log(), clear_screen, 3));
  EXPECT_TRUE(shows_instruction_box(menu));
  EXPECT_TRUE(lines_are(menu, 11, {"", "", menu_question, "> 1", ""}));
  // Row 13 is the menu question: the list above starts at row 11 with two empty lines.
  EXPECT_EQ(menu.color_at(13, 0), ansi::white);

  // The closing screen, the plan file and the last pause are complete only once the program has
  // ended, so their checks come after this.
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  const vt_screen& end = run.screen();
  EXPECT_TRUE(lines_are(end, 0, {"", total_question, "> 1200", closing_line, closing_dots, ""}));
  EXPECT_EQ(end.color_at(3, 0), ansi::white);
  EXPECT_TRUE(dots_are(end, 4, 0, pause_dots(40)));
  // The closing dots leave the cursor mid-row: the reset, then a line end as the
  // last output, so the shell's prompt starts in column 1 (the terminal's output
  // processing turns its LF into CR LF).
  EXPECT_TRUE(run.log().bytes().ends_with(std::string(terminal_reset) + "\x1b[J\r\r\n"));
  EXPECT_EQ(end.cursor(), (cursor_position{5, 0}));
  EXPECT_TRUE(end.cursor_visible());
  EXPECT_EQ(end.pen_color(), default_color);

  const std::string file = dir.read(plan_file);
  // The literal pieces that follow do not depend on plan_for, so a mistake in the expected text it
  // builds would still show.
  EXPECT_EQ(file, plan_for(1200));
  EXPECT_TRUE(file.starts_with(" \r\nJanuary  1, pages    1 -    4        January  2, pages    5 -    8        \r\n"));
  // At 4 pages a day, February 28, the 59th day, ends on page 59 x 4 = 236. The starred February
  // 29 gets a line without pages.
  EXPECT_NE(file.find("\r\nFebruary 27, pages  229 -  232        February 28, pages  233 -  236\r\nFebruary 29*\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("\r\nApril 29, pages  445 -  447        April 30, pages  448 -  450        \r\n \r\n"
                      "May  1, pages  454 -  456        May  2, pages  457 -  459        \r\n"),
            std::string::npos);
  // December 31 is an odd day with no partner, so it has a line to itself. It ends on page 1197,
  // and the 3 pages left of 1200 go to the leap-year note.
  EXPECT_TRUE(
      file.ends_with("\r\nDecember 31, pages 1195 - 1197        \r\n"
                     "* Skip ahead on leap year and read pages 1198 - 1200 \r\n"
                     "Or add these pages to December 31 reading.\r\n"));

  const auto pauses = find_pauses(run.log());
  // Title and closing pauses only: the directory started empty, so no old plan was announced. In
  // both, the dots number ten fewer than the ticks.
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[0].ticks, 80u);
  EXPECT_EQ(pauses[0].dots, 70u);
  EXPECT_EQ(pauses[1].ticks, 40u);
  EXPECT_EQ(pauses[1].dots, 30u);
}

TEST(whole_run, two_counts_of_900_and_300_pages) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(run.answer_prompt(1, "2")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "900")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(3, "300")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  // The empty line between the last answer and the closing line is the switch's.
  EXPECT_TRUE(lines_are(run.screen(), 0,
                        {"", old_question, "> 900", "", new_question, "> 300", "", closing_line, closing_dots, ""}));

  const std::string file = dir.read(plan_file);
  EXPECT_EQ(file, plan_for(900, 300));
  // The change of book falls between two lines: September 24 is the last OT day, and September 25
  // starts again at page 1 of NT.
  EXPECT_NE(file.find("\r\nSeptember 23, pages OT   892 -  894        September 24, pages OT   895 -  897        \r\n"
                      "September 25, pages NT    1 -    3        September 26, pages NT    4 -    6        \r\n"),
            std::string::npos);
  EXPECT_NE(file.find("\r\nFebruary 29*\r\n"), std::string::npos);
  EXPECT_TRUE(
      file.ends_with("\r\n* Skip ahead on leap year and read pages, OT 897 - 900. \r\n"
                     "Or add these pages to December 31 reading.\r\n"));
}

TEST(whole_run, existing_plan_file_is_announced_then_replaced) {
  temp_dir dir;
  // The file must exist before the session starts, or the run would have no old plan to announce.
  dir.write(plan_file, "an earlier plan\r\n");
  session run(in(dir));
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "369")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  // The warning and its 160 dots, just before the screen cleared for the box.
  const vt_screen warning = run.replay(nth_offset(run.log(), clear_screen, 2));
  EXPECT_TRUE(lines_are(warning, 0, screen_texts::old_plan_warning));
  EXPECT_EQ(warning.color_at(1, 0), ansi::white);
  EXPECT_TRUE(dots_are(warning, 6, 0, pause_dots(170)));

  const auto pauses = find_pauses(run.log());
  // The warning's pause comes between the title's and the closing one, hence index 1 below.
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_EQ(pauses[1].ticks, 170u);
  EXPECT_EQ(pauses[1].dots, 160u);
  // 170 ticks in 12.75 s is 75 ms a tick; the tolerance of 0.25 s is a little over three ticks.
  EXPECT_NEAR(pauses[1].length.count(), 12.75, 0.25);

  const std::string file = dir.read(plan_file);
  // Equality over the whole file also proves that nothing of the earlier text remains before or
  // after the new plan.
  EXPECT_EQ(file, plan_for(369));
  // With 369 pages December 31 ends on the last page, so nothing is left over for a leap day.
  EXPECT_EQ(file.find("February 29*"), std::string::npos);
  EXPECT_TRUE(
      file.ends_with("\r\nDecember 31, pages  369 -  369        \r\n \r\n"
                     "Or add these pages to December 31 reading.\r\n"));
}

TEST(whole_run, screens_stay_on_the_terminal_when_output_is_redirected) {
  temp_dir dir;
  launch_options options = in(dir);
  // Only standard output moves to the file. The log holds just what reached the terminal, so
  // screens found there cannot have been written through standard output.
  options.stdout_file = dir / "stdout.txt";
  session run(options);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  EXPECT_TRUE(shows_instruction_box(run.replay(nth_offset(run.log(), clear_screen, 3))));
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(lines_are(run.screen(), 0, {"", total_question, "> 1200", closing_line, closing_dots}));
  EXPECT_EQ(dir.read("stdout.txt"), "");
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

TEST(whole_run, answers_from_a_redirected_file) {
  temp_dir dir;
  // The lines answer the three questions in turn: two counts, then 700 pages for the old part and
  // 700 for the new.
  dir.write("answers.txt", "2\n700\n700\n");
  launch_options options = in(dir);
  // The child opens input_file only when input is input_source::file, so both have to be set.
  options.input = input_source::file;
  options.input_file = dir / "answers.txt";
  session run(options);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  // Nothing echoes redirected answers, so the program ends each consumed line itself.
  EXPECT_TRUE(
      lines_are(run.screen(), 0, {"", old_question, ">", "", new_question, ">", "", closing_line, closing_dots}));
  const std::string file = dir.read(plan_file);
  EXPECT_EQ(file, plan_for(700, 700));
  // The match is byte for byte, including the two spaces before NT.
  EXPECT_NE(file.find("\r\n* Skip ahead on leap year and read pages,  NT 698 - 700. \r\n"), std::string::npos);
}

}  // namespace
}  // namespace e2e
