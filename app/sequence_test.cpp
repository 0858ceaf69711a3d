/*
 * Runs the whole program sequence in memory, with a string of typed input as the keyboard and a
 * map of file names to texts as the plan directory. Each case sets up both, calls run_sequence,
 * then checks the plan text, the screen transcript and the time the pauses took. Cases that must
 * stop early catch program_stop and check its status, and that an old plan is still intact.
 */
#include "app/sequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "console/plan_file/scripted_plan_store.h"
#include "console/scripted_console.h"
#include "console/operations.h"
#include "console/plan_file/plan_file_name.h"
#include "console/stop.h"
#include "plan/plan_text.h"

namespace versewright {
namespace {

using std::chrono::milliseconds;

// The search resumes one character after each match's start, so overlapping matches count: "aaa"
// holds "aa" twice.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(run_sequence, a_whole_run_without_an_old_plan) {
  scripted_console c("1\n1200\n");
  scripted_plan_store plans;
  run_sequence(c, plans);

  EXPECT_EQ(plans.files.at(plan_file_name), plan_text(single_count(1200)));
  // During the run this global first held CHECKIT's result, which also sets the length of the
  // second pause; the mode answer has since replaced it.
  EXPECT_EQ(CHOICEMADE, 1);
  // The title pause and the closing pause, and nothing else: 120 ticks.
  EXPECT_EQ(c.elapsed(), milliseconds(120 * 75));

  // rfind limited to position 0 is a prefix test.
  const std::string t = c.transcript();
  // Title first, without clearing; then two clears around the empty warning step.
  EXPECT_EQ(t.rfind("{c15}Orv's", 0), 0u);
  EXPECT_NE(t.find("{c15}{show}{clear}{c15}{show}{clear}{c10}****"), std::string::npos);
  EXPECT_EQ(count_of(t, "{clear}"), 3u);  // title, empty warning step, plan builder
  // Typed answers leave no trace in the transcript, so the next output follows "> " directly.
  EXPECT_NE(t.find("Please enter your choice.\r\n> {clear}\r\nPlease give the total number of pages your Bible has."),
            std::string::npos);
  EXPECT_NE(t.find("> Your file is complete!  Closing Program.\r\n{hide}{wait 75}{c3}."), std::string::npos);
  EXPECT_EQ(c.output().find("Warning"), std::string::npos);
  // The closing pause hides the cursor and changes colour, so these two checks show that both are
  // restored at the end.
  EXPECT_EQ(c.color(), 15);
  EXPECT_TRUE(c.cursor_visible());
}

TEST(run_sequence, an_old_plan_is_announced_and_given_time) {
  scripted_console c("2\n900\n300\n");
  scripted_plan_store plans;
  // An empty file is enough to count as an old plan.
  plans.files[plan_file_name] = "";
  run_sequence(c, plans);

  // CHECKIT's result of 1 buys 1 * 170 extra ticks: 290 ticks of 75 ms make 21750 ms.
  EXPECT_EQ(c.elapsed(), milliseconds((80 + 170 + 40) * 75));
  EXPECT_EQ(plans.files.at(plan_file_name), plan_text(two_counts(900, 300)));
  EXPECT_EQ(CHOICEMADE, 2);
  const std::string t = c.transcript();
  EXPECT_NE(t.find("{clear}\r\nWarning: The program has detected"), std::string::npos);
  // The switch line stands between the last answer and the closing line.
  EXPECT_NE(t.find("New Testament.\r\n> \r\nYour file is complete!  Closing Program.\r\n"), std::string::npos);
}

TEST(run_sequence, input_that_ends_stops_without_touching_the_old_plan) {
  // Input runs out at the mode question, at the page count, before mode 2 has both counts, and
  // after two rejected modes (7 is out of range, x is no number).
  for (const std::string input : {"", "1\n", "2\n5\n", "7\nx\n"}) {
    scripted_console c(input);
    scripted_plan_store plans;
    plans.files[plan_file_name] = "kept";
    try {
      run_sequence(c, plans);
      // ADD_FAILURE lets the remaining inputs run, where FAIL would leave the test.
      ADD_FAILURE() << "no stop for \"" << input << "\"";
    } catch (const program_stop& stop) {
      EXPECT_EQ(stop.status(), exit_input_ended);
    }
    EXPECT_EQ(plans.files.at(plan_file_name), "kept");
    EXPECT_EQ(c.output().find("Your file is complete!"), std::string::npos);
  }
}

// Over a read-only plan, or where no plan may be made: the stop comes right
// after the title, before the warning, the box and every question, with the
// report the write would have given.
TEST(run_sequence, a_plan_sure_to_be_refused_stops_after_the_title_with_the_writes_report) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "over a read-only plan" : "in a read-only directory");
    const std::string answers = "1\n1200\n";
    scripted_console c(answers);
    scripted_plan_store plans;
    if (exists) plans.files[plan_file_name] = "kept";
    plans.refusal = EACCES;
    try {
      run_sequence(c, plans);
      ADD_FAILURE() << "no stop";
    } catch (const program_stop& stop) {
      EXPECT_EQ(stop.status(), 13);
      EXPECT_EQ(std::string(stop.what()), "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied");
    }
    EXPECT_EQ(c.elapsed(), milliseconds(80 * 75)) << "only the title's pause";
    EXPECT_EQ(c.input_left(), answers.size()) << "no question was asked";
    // run_sequence clears the screen between the title and CHECKIT, so any text printed by the
    // check would show up here.
    const std::string shown = c.output_since_clear();
    EXPECT_EQ(shown, "") << "nothing after the title";
    EXPECT_EQ(c.output().find("Warning"), std::string::npos);
    // No write was attempted, so the stop came from the check beforehand.
    EXPECT_EQ(plans.writes, 0u);
    if (exists) {
      EXPECT_EQ(plans.files.at(plan_file_name), "kept");
    }
  }
}

TEST(run_sequence, a_failed_write_ends_before_the_closing_line_and_keeps_the_old_plan) {
  scripted_console c("1\n1200\n");
  scripted_plan_store plans;
  plans.files[plan_file_name] = "kept";
  // Unlike refusal, this error lets the early check pass, so both questions are answered before
  // the write fails.
  plans.write_error = ENOSPC;
  try {
    run_sequence(c, plans);
    FAIL() << "no stop";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), exit_write_failed);
    EXPECT_EQ(std::string(stop.what()),
              "Runtime error 101: cannot write Reading_Schedule.txt: No space left on device");
  }
  EXPECT_EQ(c.output().find("Your file is complete!"), std::string::npos);
  EXPECT_EQ(plans.files.at(plan_file_name), "kept");
}

}  // namespace
}  // namespace versewright
