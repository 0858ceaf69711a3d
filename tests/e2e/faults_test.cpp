// Runs that end badly: no terminal, a plan file that cannot be written, and a
// terminal that goes away (the signals have signals_test.cpp). Each must end promptly, say why, and leave the
// terminal with its default colours and a visible cursor.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/pauses.h"
#include "screen_checks.h"
#include "terminal_checks.h"
#include "tests/case_names.h"

namespace e2e {
namespace {

TEST(no_terminal, stops_with_status_1_before_anything_else) {
  temp_dir dir;
  launch_options options = in(dir);
  options.with_terminal = false;
  options.stdout_file = dir / "stdout.txt";
  options.stderr_file = dir / "stderr.txt";
  session run(options);
  // Well before the title's 6 s pause could have run.
  const exit_status status = run.finish(std::chrono::seconds(5));
  EXPECT_TRUE(status.exited_with(1)) << status.describe();
  EXPECT_EQ(dir.read("stderr.txt"), "No way to get the console handle\n");  // a Unix line in a file
  EXPECT_EQ(dir.read("stdout.txt"), "");
  EXPECT_FALSE(dir.exists(plan_file));
}

// A terminal that reports no size, or only its rows or only its columns, is
// still a terminal, taken to be 24 x 80: the clear, the title and the answer's
// wrapping all count on that one size.
class terminal_size : public ::testing::TestWithParam<std::pair<unsigned short, unsigned short>> {};

TEST_P(terminal_size, missing_in_part_or_whole_still_counts_as_a_terminal_and_answers_wrap_at_80) {
  temp_dir dir;
  launch_options options = in(dir);
  options.rows = 24;
  options.reported_size = GetParam();
  session run(options);
  ASSERT_TRUE(in_title_pause(run));
  EXPECT_TRUE(shows_title(run.screen()));
  // A size never set: the answer is edited as on the 80 columns it shows on.
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{2, 2}; }))
      << run.screen().dump();
  const std::string typed = "12" + std::string(90, '3');
  std::string left_15;
  for (int i = 0; i < 15; ++i) left_15 += "\x1b[D";
  run.type(typed + left_15 + "x");
  const std::string edited = "> " + typed.substr(0, 77) + "x" + typed.substr(77);
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    return s.line(2) == edited.substr(0, 80) && s.line(3) == edited.substr(80) && s.line(4).empty() &&
           s.cursor() == cursor_position{3, 0};
  })) << run.screen().dump();
  run.child().send_signal(SIGTERM);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(SIGTERM)) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(reported, terminal_size,
                         ::testing::Values(std::make_pair<unsigned short, unsigned short>(0, 0),
                                           std::make_pair<unsigned short, unsigned short>(0, 100),
                                           std::make_pair<unsigned short, unsigned short>(40, 0)),
                         [](const ::testing::TestParamInfo<std::pair<unsigned short, unsigned short>>& param) {
                           return std::to_string(param.param.first) + "_rows_by_" + std::to_string(param.param.second) +
                                  "_columns";
                         });

// ---- A failure nothing expects ---------------------------------------------------

TEST(unexpected_failure, is_reported_once_with_status_1_and_the_terminal_given_back) {
  temp_dir dir;
  session run(in_with_preload(dir, VERSEWRIGHT_FAIL_ALLOCATION_AFTER_CLEAR));
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(1)) << status.describe();
  const std::string report = "Unexpected failure: std::bad_alloc";
  EXPECT_EQ(run.log().count(report), 1u) << run.screen().dump();
  EXPECT_TRUE(shown_white_on_black(run.screen(), report));
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_EQ(run.screen().cursor().col, 0) << run.screen().dump();
  EXPECT_FALSE(dir.exists(plan_file));
}

// ---- The plan file cannot be written --------------------------------------------

struct plan_file_fault {
  const char* name;
  void (*put_in_place)(const std::filesystem::path& plan);  // what stands where the plan goes
  int status;
  const char* report;
  // Something that opens for reading is announced as an old plan, and the warning
  // earns the second pause; the failure then ends the run before the closing one.
  bool warned;
  // A failure that is sure before the questions (a directory's) ends the run
  // where the warning would stand, before any is asked.
  bool asked;
  std::vector<std::size_t> pause_ticks;
  bool (*left_as_it_was)(const std::filesystem::path& plan);
};

void PrintTo(const plan_file_fault& c, std::ostream* os) { *os << c.name; }

const plan_file_fault plan_file_faults[] = {
    {"a_directory_of_that_name",
     [](const std::filesystem::path& plan) { std::filesystem::create_directory(plan); }, 21,
     "Runtime error 21: cannot create Reading_Schedule.txt: Is a directory", false, false, {80},
     [](const std::filesystem::path& plan) {
       return std::filesystem::is_directory(plan) && std::filesystem::is_empty(plan);
     }},
    {"a_full_device",
     [](const std::filesystem::path& plan) { std::filesystem::create_symlink("/dev/full", plan); }, 101,
     "Runtime error 101: cannot write Reading_Schedule.txt: No space left on device", true, true, {80, 170},
     [](const std::filesystem::path& plan) { return std::filesystem::read_symlink(plan) == "/dev/full"; }},
};

class plan_file_fails : public ::testing::TestWithParam<plan_file_fault> {};

TEST_P(plan_file_fails, with_the_systems_report_and_leaves_it_in_place) {
  const plan_file_fault& c = GetParam();
  temp_dir dir;
  c.put_in_place(dir / plan_file);
  session run(in(dir));
  if (c.asked) {
    ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
    ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  }
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(c.status)) << status.describe();
  EXPECT_EQ(run.log().find(menu_question).has_value(), c.asked) << run.screen().dump();
  EXPECT_TRUE(shown_white_on_black(run.screen(), c.report));
  EXPECT_FALSE(run.screen().contains(closing_line));
  EXPECT_EQ(run.log().find(screen_texts::old_plan_warning[1]).has_value(), c.warned);
  std::vector<std::size_t> pause_ticks;
  for (const seen_pause& pause : find_pauses(run.log())) pause_ticks.push_back(pause.ticks);
  EXPECT_EQ(pause_ticks, c.pause_ticks);
  EXPECT_TRUE(terminal_restored(run, 0));
  EXPECT_TRUE(c.left_as_it_was(dir / plan_file));
}

INSTANTIATE_TEST_SUITE_P(in_the_way, plan_file_fails, ::testing::ValuesIn(plan_file_faults),
                         test_support::case_name());

// ---- The terminal goes away ----------------------------------------------------

struct hangup_case {
  const char* name;
  bool at_question;    // else during the title pause
  bool ignore_sighup;  // as under nohup: the program then meets the dead terminal itself
};

class terminal_goes_away : public ::testing::TestWithParam<hangup_case> {};

TEST_P(terminal_goes_away, program_stops_within_a_second) {
  const hangup_case& c = GetParam();
  temp_dir dir;
  launch_options options = in(dir);
  options.ignore_sighup = c.ignore_sighup;
  options.stdout_file = dir / "stdout.txt";  // so any report stays readable
  session run(options);
  if (c.at_question) {
    ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  } else {
    ASSERT_TRUE(in_title_pause(run));
  }
  run.child().close_terminal();
  const auto status = run.child().wait_exit(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  ASSERT_TRUE(status.has_value()) << "still running a second after the terminal went away";
  // Either the hangup signal ends it, or its next terminal write or read fails.
  const bool hung_up = status->killed_by(SIGHUP);
  const bool write_failed = status->exited_with(101);
  const bool read_failed = c.at_question && status->exited_with(3);
  EXPECT_TRUE(hung_up || write_failed || read_failed) << status->describe();
  if (c.ignore_sighup) {
    EXPECT_FALSE(hung_up);
  }
  if (write_failed) {
    const std::string report = dir.read("stdout.txt");
    EXPECT_TRUE(report.starts_with("Runtime error 101: cannot write to the console: ") && report.ends_with("\n") &&
                !report.ends_with("\r\n") && report.find('\n') == report.size() - 1)
        << report;
  }
  EXPECT_LT(status->cpu_seconds, 0.5) << "the program spun";
  EXPECT_FALSE(dir.exists(plan_file));
}

INSTANTIATE_TEST_SUITE_P(when, terminal_goes_away,
                         ::testing::Values(hangup_case{"during_a_pause", false, false},
                                           hangup_case{"during_a_pause_under_nohup", false, true},
                                           hangup_case{"at_the_question", true, false},
                                           hangup_case{"at_the_question_under_nohup", true, true}),
                         test_support::case_name());

}  // namespace
}  // namespace e2e
