/*
 * Runs BUILD1 on typed answers from a scripted console and checks both what the screen shows and
 * what reaches a scripted plan store. Successful runs must leave the text that plan_text gives for
 * the same counts. The stopping runs end in program_stop, either from the store or while the
 * counts are still being asked.
 */
#include "plan/build1.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "console/plan_file/scripted_plan_store.h"
#include "console/scripted_console.h"
#include "console/operations.h"
#include "console/plan_file/plan_file_name.h"
#include "console/stop.h"
#include "plan/plan_text.h"

namespace versewright {
namespace {

TEST(BUILD1, clears_asks_and_writes_the_plan_in_one_write) {
  scripted_console c("1200\n");
  scripted_plan_store plans;
  BUILD1(c, plans, 1);
  EXPECT_EQ(c.transcript().substr(0, 7), "{clear}");
  EXPECT_EQ(plans.files.at(plan_file_name), plan_text(single_count(1200)));
  EXPECT_EQ(plans.writes, 1u);
  // Ending right at the prompt proves no empty line followed, as a single count has no switch.
  EXPECT_EQ(c.output_since_clear().substr(c.output_since_clear().size() - 2), "> ");
}

TEST(BUILD1, the_testament_switch_shows_as_one_empty_line) {
  scripted_console switched("900\n300\n");
  scripted_plan_store switched_plans;
  BUILD1(switched, switched_plans, 2);
  EXPECT_EQ(switched_plans.files.at(plan_file_name), plan_text(two_counts(900, 300)));
  const std::string out = switched.output();
  EXPECT_EQ(out.substr(out.size() - 4), "> \r\n");

  // 1001 pages in all give two a day plus 261 extras, so December 31 ends at page 999, short of
  // 1000, and the switch never comes.
  scripted_console never("1000\n1\n");
  scripted_plan_store never_plans;
  BUILD1(never, never_plans, 2);
  EXPECT_EQ(never.output().substr(never.output().size() - 2), "> ");
}

TEST(BUILD1, a_failed_create_stops_with_the_systems_error_number) {
  scripted_console c("1200\n");
  scripted_plan_store plans;
  plans.create_error = EISDIR;
  try {
    BUILD1(c, plans, 1);
    FAIL() << "no stop";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), EISDIR);
    EXPECT_EQ(std::string(stop.what()), "Runtime error 21: cannot create Reading_Schedule.txt: Is a directory");
  }
}

TEST(BUILD1, input_that_ends_leaves_an_old_plan_untouched) {
  // The 2 answers the Old Testament question; the mode arrives as BUILD1's argument.
  scripted_console c("2\n");  // mode 2, and the New Testament question never answered
  scripted_plan_store plans;
  plans.files[plan_file_name] = "last year's plan";
  EXPECT_THROW(BUILD1(c, plans, 2), program_stop);
  EXPECT_EQ(plans.files.at(plan_file_name), "last year's plan");
  EXPECT_EQ(plans.writes, 0u);
}

}  // namespace
}  // namespace versewright
