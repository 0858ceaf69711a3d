#include "screens/checkit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>

#include "console/plan_file/scripted_plan_store.h"
#include "console/scripted_console.h"
#include "console/stop.h"
#include "tests/case_names.h"
#include "tests/screen_texts.h"

namespace versewright {
namespace {

// Every line of it ends in CR LF.
const std::string warning = [] {
  std::string lines;
  for (const std::string& line : screen_texts::old_plan_warning) lines += line + "\r\n";
  return lines;
}();

struct plan_file_case {
  const char* name;
  std::optional<std::string> contents;  // nullopt: no file of that name
  bool readable;
  std::int16_t result;
  std::string shown;
};

const plan_file_case plan_file_cases[] = {
    {"missing", std::nullopt, true, 0, ""},
    {"empty", std::string{}, true, 1, warning},
    {"earlier_plan", std::string("January\r\n 1 Pages 1 - 4\r\n"), true, 1, warning},
    // Stands for a directory of that name, a locked file or one without read access.
    {"unreadable", std::string("x"), false, 0, ""},
};

void PrintTo(const plan_file_case& p, std::ostream* os) { *os << p.name; }

class plan_file : public ::testing::TestWithParam<plan_file_case> {};

TEST_P(plan_file, warns_only_when_it_can_be_opened_for_reading) {
  const auto& p = GetParam();
  scripted_console c;
  scripted_plan_store plans;
  if (p.contents) plans.files["Reading_Schedule.txt"] = *p.contents;
  if (!p.readable) plans.unreadable.insert("Reading_Schedule.txt");
  // Another file nearby must not count.
  plans.files["reading_schedule.txt"] = "other";

  EXPECT_EQ(CHECKIT(c, plans), p.result);
  // Written in whatever colour is in force: no colour change, cursor or clear.
  EXPECT_EQ(c.transcript(), p.shown);
  EXPECT_EQ(c.elapsed(), console::clock::duration{}) << "no waiting here";
  EXPECT_EQ(plans.writes, 0u);
  EXPECT_EQ(plans.checks, 1u) << "whether the plan can be written is asked here";
  if (p.contents) {
    EXPECT_EQ(plans.files.at("Reading_Schedule.txt"), *p.contents) << "left untouched";
  }
}

// A plan that is sure to be refused stops the program here with the write's own
// report, before a warning could promise to overwrite it.
TEST(plan_file, sure_to_be_refused_stops_before_any_warning) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "over a read-only plan" : "in a read-only directory");
    scripted_console c;
    scripted_plan_store plans;
    if (exists) plans.files["Reading_Schedule.txt"] = "old plan";
    plans.refusal = EACCES;
    try {
      CHECKIT(c, plans);
      ADD_FAILURE() << "no stop";
    } catch (const program_stop& stop) {
      EXPECT_EQ(stop.status(), 13);
      EXPECT_EQ(std::string(stop.what()), "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied");
      EXPECT_EQ(stop.stream(), report_stream::standard_output);
    }
    EXPECT_EQ(c.transcript(), "");
    if (exists) {
      EXPECT_EQ(plans.files.at("Reading_Schedule.txt"), "old plan");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(cases, plan_file, ::testing::ValuesIn(plan_file_cases), test_support::case_name());

}  // namespace
}  // namespace versewright
