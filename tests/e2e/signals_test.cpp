// Signals: every one whose default action ends the program gives the terminal
// back and then ends it by that same signal; one ignored at start stays
// ignored; Ctrl-Z in a real shell gives the terminal back while stopped, and fg
// takes it again, draws the screen anew and goes on where the program was;
// stopped and sent on in the background, it leaves the shell's terminal alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <termios.h>

#include "harness/pauses.h"
#include "plan/plan_text.h"
#include "screen_checks.h"
#include "terminal_checks.h"

namespace e2e {
namespace {

std::string signal_name(int signal_number) {
  if (signal_number == SIGRTMIN) return "SIGRTMIN";
  if (signal_number == SIGRTMAX) return "SIGRTMAX";
  const char* abbreviation = sigabbrev_np(signal_number);
  return abbreviation ? std::string("SIG") + abbreviation : "signal_" + std::to_string(signal_number);
}

std::vector<int> terminating_signals() {
  return {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,   SIGVTALRM, SIGPROF,
          SIGXCPU, SIGXFSZ, SIGPOLL, SIGSYS,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,    SIGSEGV,
          SIGSTKFLT, SIGPWR, SIGRTMIN, SIGRTMAX};
}

// No core files in the test's directory from the signals that dump one.
launch_options without_core_dumps(const temp_dir& dir) {
  launch_options options = in(dir);
  options.limits = {{RLIMIT_CORE, 0}};
  return options;
}

class terminating_signal : public ::testing::TestWithParam<int> {};

TEST_P(terminating_signal, during_a_pause_restores_the_terminal_and_ends_by_it) {
  const int signal_number = GetParam();
  temp_dir dir;
  session run(without_core_dumps(dir));
  ASSERT_TRUE(in_title_pause(run));
  ASSERT_TRUE(settings_taken(run));
  const std::size_t before = run.log().size();
  run.child().send_signal(signal_number);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(signal_number)) << status.describe();
  EXPECT_TRUE(terminal_restored(run, before));
  EXPECT_TRUE(settings_given_back(run));
  // Stopped mid-row among the dots: the shell's prompt gets a line of its own.
  EXPECT_EQ(run.screen().cursor().col, 0) << run.screen().dump();
}

INSTANTIATE_TEST_SUITE_P(each, terminating_signal, ::testing::ValuesIn(terminating_signals()),
                         [](const ::testing::TestParamInfo<int>& param) { return signal_name(param.param); });

TEST(signals, ctrl_c_at_the_question) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) {
    return s.cursor() == cursor_position{14, 2};
  })) << run.screen().dump();
  ASSERT_EQ(run.screen().pen_color(), ansi::white);
  const std::size_t before = run.log().size();
  run.type("\x03");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(SIGINT)) << status.describe();
  EXPECT_TRUE(terminal_restored(run, before));
  EXPECT_FALSE(dir.exists(plan_file));
}

TEST(signals, sigterm_the_moment_the_terminal_is_taken_leaves_it_as_it_was) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(run.wait_for_raw_terminal()) << run.screen().dump();
  run.child().send_signal(SIGTERM);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(SIGTERM)) << status.describe();
  EXPECT_TRUE(settings_given_back(run));
}

TEST(signals, right_after_a_clear_leaves_the_shell_its_prompt_on_the_top_row) {
  // The title pause ends among its dots, mid-row; the screen is cleared, and the
  // program is held at its next write, with the cursor at the start of the top row.
  temp_dir dir;
  session run(in_with_preload(dir, VERSEWRIGHT_HOLD_AFTER_CLEAR));
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    return run.log().find(clear_screen) && s.cursor() == cursor_position{0, 0} && s.line(16).empty() &&
           process_state(run.child().pid()) == 'S';
  })) << run.screen().dump();
  const std::size_t before = run.log().size();
  run.child().send_signal(SIGTERM);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(SIGTERM)) << status.describe();
  EXPECT_TRUE(terminal_restored(run, before));
  // No line end of the program's own before the shell's prompt.
  EXPECT_EQ(run.screen().cursor(), (cursor_position{0, 0})) << run.screen().dump();
}

TEST(signals, ctrl_backslash_at_the_question) {
  temp_dir dir;
  session run(without_core_dumps(dir));
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{14, 2}; }))
      << run.screen().dump();
  run.type("12");
  ASSERT_TRUE(run.wait_for_text("> 12")) << run.screen().dump();
  const std::size_t before = run.log().size();
  run.type("\x1c");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(SIGQUIT)) << status.describe();
  EXPECT_TRUE(terminal_restored(run, before));
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_EQ(run.screen().cursor(), (cursor_position{15, 0})) << run.screen().dump();
  EXPECT_FALSE(dir.exists(plan_file));
}

TEST(signals, one_ignored_at_start_stays_ignored) {
  temp_dir dir;
  launch_options options = in(dir);
  options.ignored_signals = {SIGUSR1, SIGALRM};
  session run(options);
  ASSERT_TRUE(in_title_pause(run));
  run.child().send_signal(SIGUSR1);
  run.child().send_signal(SIGALRM);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

// ==== Ctrl-Z in an interactive bash with job control ====

// bash on the terminal, its prompt "$ ", ready for a command.
launch_options in_bash(const temp_dir& dir) {
  dir.write("bashrc", "PS1='$ '\nunset PROMPT_COMMAND\nbind 'set enable-bracketed-paste off' 2>/dev/null\n");
  launch_options options = in(dir);
  options.arguments = {"--rcfile", (dir / "bashrc").string(), "--noprofile", "-i"};
  return options;
}

bool at_shell_prompt(const vt_screen& s) {
  const cursor_position at = s.cursor();
  return at.col == 2 && s.cells(at.row, 0, 2) == "$ " && s.line(at.row) == "$";
}

// The shell's job line ("[1]+  Stopped ..." from bash, "[1] + Stopped ..." from
// dash) at the start of a row, not after the program's last row.
::testing::AssertionResult job_line_on_a_row_of_its_own(const vt_screen& s) {
  for (int row = 0; row < s.rows(); ++row) {
    const std::string line = s.line(row);
    const std::size_t stopped = line.find("Stopped");
    if (stopped == std::string::npos) continue;
    if (line.rfind("[1]", 0) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "job line not on a row of its own:\n" << s.dump();
  }
  return ::testing::AssertionFailure() << "no job line:\n" << s.dump();
}

// After Ctrl-Z: the job stopped and the shell (bash or dash) is back at its
// prompt, the job line written since `before`, with the terminal as the
// program found it and the job line on a row of its own.
::testing::AssertionResult stopped_and_given_back(session& run, std::size_t before) {
  if (!run.wait_until([&](const vt_screen& s) {
        return s.contains("Stopped") && run.log().find("Stopped", before) && at_shell_prompt(s);
      })) {
    return ::testing::AssertionFailure() << "the job did not stop:\n" << run.screen().dump();
  }
  if (auto restored = terminal_restored(run, before); !restored) return restored;
  return job_line_on_a_row_of_its_own(run.screen());
}

// The program bash or dash runs as its job: the shell's one child.
pid_t job_of(session& run) {
  const std::string shell = std::to_string(run.child().pid());
  pid_t job = -1;
  run.wait_until([&](const vt_screen&) {
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    return static_cast<bool>(children >> job);
  });
  return job;
}

// `bg`, then the program stopped again by itself before drawing anything over
// the shell: stopped once more (the shell tells of it only at a later prompt),
// and nothing of the program's screens (a dot, a clear, a colour) since the bg.
::testing::AssertionResult sent_on_in_the_background_draws_nothing(session& run, const std::string& program) {
  const pid_t job = job_of(run);
  const std::size_t sent_on = run.log().size();
  run.type("bg\r");
  if (!run.wait_until([&](const vt_screen& s) {
        // The shell's line for the job sent on ("[1]+ program &", or "[1] program"),
        // then its prompt.
        return run.log().find(program, sent_on) && at_shell_prompt(s) && process_state(job) == 'T';
      })) {
    return ::testing::AssertionFailure() << "the job did not stop in the background (state " << process_state(job)
                                         << "):\n" << run.screen().dump();
  }
  std::string since = run.log().bytes().substr(sent_on);
  // The shell's job line names the program, whose path may hold dots of its
  // own (mktemp -d's directories do): only what is left is the program's.
  for (std::size_t at; (at = since.find(program)) != std::string::npos;) since.erase(at, program.size());
  for (const char* drawn : {".", clear_screen, ";40m", terminal_reset}) {
    if (since.find(drawn) != std::string::npos) {
      return ::testing::AssertionFailure() << "\"" << drawn << "\" drawn from the background:\n" << run.screen().dump();
    }
  }
  return ::testing::AssertionSuccess();
}


// Every blank cell of the screen in `color` on `background`.
::testing::AssertionResult blanks_in(const vt_screen& s, int color, int background) {
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      if (s.char_at(row, col) != 0 && s.char_at(row, col) != U' ') continue;
      if (s.color_at(row, col) != color || s.background_at(row, col) != background) {
        return ::testing::AssertionFailure() << "the blank at " << row << "," << col << " is in colour "
                                             << s.color_at(row, col) << " on " << s.background_at(row, col)
                                             << ", the clear's was " << color << " on " << background << ":\n"
                                             << s.dump();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The closing line, and the closing pause's first dot after it.
bool in_the_closing_pause(const vt_screen& s) {
  const int row = s.find_line(closing_line);
  return row != -1 && row + 1 < s.rows() && s.line(row + 1).starts_with(".");
}

// bash starts the program; "1" answers the menu, and "12" is typed at the
// page-count question with the cursor after it.
::testing::AssertionResult twelve_typed_at_the_page_count(session& run) {
  if (!run.wait_until(at_shell_prompt)) {
    return ::testing::AssertionFailure() << "no shell prompt:\n" << run.screen().dump();
  }
  run.type(program_path() + "\r");
  if (!run.answer_prompt(1, "1") || !run.wait_for_text(total_question) ||
      !run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{2, 2}; })) {
    return ::testing::AssertionFailure() << "the page-count question did not come:\n" << run.screen().dump();
  }
  run.type("12");
  if (!run.wait_for_text("> 12")) return ::testing::AssertionFailure() << "no echo of 12:\n" << run.screen().dump();
  return ::testing::AssertionSuccess();
}

// The same with two counts: "2" at the menu, 900 entered at the Old
// Testament's question, "12" typed at the New Testament's below it.
::testing::AssertionResult twelve_typed_under_the_old_testament_count(session& run) {
  if (!run.wait_until(at_shell_prompt)) {
    return ::testing::AssertionFailure() << "no shell prompt:\n" << run.screen().dump();
  }
  run.type(program_path() + "\r");
  if (!run.answer_prompt(1, "2") || !run.wait_for_text(old_question) || !run.answer_prompt(2, "900") ||
      !run.wait_for_text(new_question) ||
      !run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{5, 2}; })) {
    return ::testing::AssertionFailure() << "the New Testament's question did not come:\n" << run.screen().dump();
  }
  run.type("12");
  if (!run.wait_for_text("> 12")) return ::testing::AssertionFailure() << "no echo of 12:\n" << run.screen().dump();
  return ::testing::AssertionSuccess();
}

// The program's exit status as the shell saw it, then the shell gone.
int shell_status(session& run) {
  run.type("echo status=$?\r");
  if (!run.wait_until([](const vt_screen& s) {
        for (int row = 0; row < s.rows(); ++row) {
          if (s.line(row).rfind("status=", 0) == 0) return true;
        }
        return false;
      })) {
    ADD_FAILURE() << "no status from the shell:\n" << run.screen().dump();
    return -1;
  }
  int status = -1;
  for (int row = 0; row < run.screen().rows(); ++row) {
    if (run.screen().line(row).rfind("status=", 0) == 0) status = std::stoi(run.screen().line(row).substr(7));
  }
  run.type("exit\r");
  run.finish();
  return status;
}

// The end of a run that reached its closing pause. Keys typed there, as a
// second answer or a command would be, are dropped: typed while the program
// read without echo, they would show only as the command's output once the
// shell had them. Then status 0 and the plan for 1200 pages.
::testing::AssertionResult closing_keys_dropped_and_the_plan_written(session& run, const temp_dir& dir) {
  run.type("echo LEAKED\r");
  if (!run.wait_until(at_shell_prompt)) {
    return ::testing::AssertionFailure() << "no shell prompt after the program:\n" << run.screen().dump();
  }
  const int status = shell_status(run);
  if (status != 0) return ::testing::AssertionFailure() << "status " << status;
  if (run.screen().contains("LEAKED")) {
    return ::testing::AssertionFailure() << "the closing pause's keys ran at the shell:\n" << run.screen().dump();
  }
  if (dir.read(plan_file) != plan_for(1200)) return ::testing::AssertionFailure() << "not the plan for 1200 pages";
  return ::testing::AssertionSuccess();
}

TEST(ctrl_z, during_a_pause_then_fg_goes_on_on_the_same_row_of_dots) {
  temp_dir dir;
  session run(in_bash(dir), "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  run.type(program_path() + "\r");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains("..........") && !s.cursor_visible(); }))
      << run.screen().dump();
  const std::size_t before = run.log().size();
  run.type("\x1a");
  ASSERT_TRUE(stopped_and_given_back(run, before));
  // The pause's dots up to the stop, from its first tick on: the command line
  // bash echoed may hold dots of its own.
  const std::string& shown = run.log().bytes();
  const auto pause_start = static_cast<std::ptrdiff_t>(*run.log().find(hide_cursor));
  const auto stopped_at = static_cast<std::ptrdiff_t>(*run.log().find(terminal_reset, before));
  const auto dots_before =
      static_cast<std::size_t>(std::count(shown.begin() + pause_start, shown.begin() + stopped_at, '.'));

  // Stopped two seconds, then continued.
  const std::size_t resume = run.log().size();
  run.type("sleep 2; fg\r");
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  // The title screen drawn again from the top, then the rest of the pause.
  const std::size_t redrawn_at = *run.log().find(clear_screen, resume);
  const std::size_t pause_end = *run.log().find(clear_screen, redrawn_at + 1);
  const vt_screen title = run.replay(pause_end);
  EXPECT_TRUE(shows_title(title));
  // Every one of the pause's 70 dots once, on the one row under the title, and
  // nothing of the shell's left.
  EXPECT_TRUE(dots_are(title, 16, 0, pause_dots(80)));
  EXPECT_EQ(title.line(17), "") << title.dump();
  EXPECT_FALSE(title.contains("Stopped")) << title.dump();
  EXPECT_FALSE(title.contains("fg")) << title.dump();

  // From the moment it goes on, the pause keeps its beat as if the stop had
  // not been: the first new dot ends the tick the stop cut short, and each one
  // after it comes a tick later. Two seconds made up for would come as a burst
  // of some 26 dots, two seconds counted twice as a wait before the first; the
  // bounds leave a loaded machine a second of lateness either way. The drawing
  // again holds the dots so far; the new ones follow it.
  const auto tick = std::chrono::milliseconds(75);
  const auto slack = std::chrono::milliseconds(1000);
  const auto redrawn = run.log().arrival_of(redrawn_at);
  std::vector<std::size_t> new_dots;
  std::size_t dots_drawn_again = 0;
  for (std::size_t at = redrawn_at; at < pause_end; ++at) {
    if (shown[at] != '.') continue;
    if (dots_drawn_again < dots_before) {
      ++dots_drawn_again;
    } else {
      new_dots.push_back(at);
    }
  }
  EXPECT_EQ(dots_before + new_dots.size(), 70u);
  for (std::size_t i = 0; i < new_dots.size(); ++i) {
    const auto after_fg =
        std::chrono::duration_cast<std::chrono::milliseconds>(run.log().arrival_of(new_dots[i]) - redrawn);
    const auto due = tick * static_cast<int>(i);
    if (after_fg < due - slack || after_fg > due + tick + slack) {
      ADD_FAILURE() << "new dot " << i << " came " << after_fg.count() << " ms after fg, due " << due.count()
                    << " to " << (due + tick).count() << " ms";
      break;
    }
  }
  // Its ten ticks without a dot, and no more.
  EXPECT_LE(run.log().arrival_of(pause_end) - redrawn, tick * static_cast<int>(new_dots.size() + 10) + slack);

  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  // A pause begun after the stop counts from its own start: the closing one
  // lasts its 40 ticks, not the time stopped on top.
  const std::vector<seen_pause> pauses = find_pauses(run.log());
  ASSERT_FALSE(pauses.empty());
  EXPECT_EQ(pauses.back().ticks, 40u);
  EXPECT_GT(pauses.back().length.count(), 3.0 - 0.25);
  EXPECT_LT(pauses.back().length.count(), 3.0 + 1.0);
  EXPECT_EQ(shell_status(run), 0);
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

TEST(ctrl_z, at_a_question_then_fg_draws_the_question_and_the_answer_so_far) {
  temp_dir dir;
  session run(in_bash(dir), "/bin/bash");
  ASSERT_TRUE(twelve_typed_at_the_page_count(run));
  const std::size_t before = run.log().size();
  run.type("\x1a");
  ASSERT_TRUE(stopped_and_given_back(run, before));
  EXPECT_TRUE(run.screen().cursor_visible());

  run.type("fg\r");
  // The question's screen as it was, from the top: the question above "12", the
  // cursor after them, the colour white again, no job line left.
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) {
    return s.cursor() == cursor_position{2, 4} && s.line(2) == "> 12" && s.line(3).empty();
  })) << run.screen().dump();
  EXPECT_TRUE(lines_are(run.screen(), 0, {"", total_question, "> 12"}));
  for (int row = 3; row < run.screen().rows(); ++row) EXPECT_EQ(run.screen().line(row), "") << run.screen().dump();
  EXPECT_EQ(run.screen().pen_color(), ansi::white);
  EXPECT_EQ(run.screen().cursor_color(), "#8c8c8c") << "the cursor's colour not set again";
  EXPECT_TRUE(settings_taken(run));
  run.type("00\r");

  // Stopped in the closing pause and sent on with bg, it draws nothing more
  // until fg, which draws the screen again; keys typed into the rest of the
  // pause never reach the shell.
  ASSERT_TRUE(run.wait_until(in_the_closing_pause)) << run.screen().dump();
  // A blank cell as the screen's clear left it, before the pause's dots took
  // the pen.
  const int clear_color = run.screen().color_at(run.screen().rows() - 1, 0);
  const int clear_background = run.screen().background_at(run.screen().rows() - 1, 0);
  const std::size_t closing = run.log().size();
  run.type("\x1a");
  ASSERT_TRUE(stopped_and_given_back(run, closing));
  ASSERT_TRUE(sent_on_in_the_background_draws_nothing(run, program_path()));
  run.type("fg\r");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) {
    return s.line(0).empty() && s.line(1) == total_question && s.line(2) == "> 1200" && s.line(3) == closing_line &&
           s.line(4).starts_with(".") && !s.contains("Stopped");
  })) << run.screen().dump();
  // Drawn again in the middle of the dots: every blank cell still in the
  // clear's colours, not the dots' (the shell's cursor would come back in them).
  EXPECT_TRUE(blanks_in(run.screen(), clear_color, clear_background));
  EXPECT_TRUE(closing_keys_dropped_and_the_plan_written(run, dir));
}

TEST(ctrl_z, a_second_time_at_the_same_question_still_stops_and_a_resize_is_still_seen) {
  temp_dir dir;
  session run(in_bash(dir), "/bin/bash");
  ASSERT_TRUE(twelve_typed_under_the_old_testament_count(run));
  // The first fg is noticed while the program waits for a key; the stop and
  // resize signals must be let in again after it. Each time the screen is
  // drawn again, the answer already given stands under its question.
  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE(stop);
    const std::size_t before = run.log().size();
    run.type("\x1a");
    ASSERT_TRUE(stopped_and_given_back(run, before));
    run.type("fg\r");
    ASSERT_TRUE(run.wait_until([](const vt_screen& s) {
      return s.cursor() == cursor_position{5, 4} && s.line(5) == "> 12" && !s.contains("Stopped");
    })) << run.screen().dump();
    EXPECT_TRUE(lines_are(run.screen(), 0, {"", old_question, "> 900", "", new_question, "> 12", ""}));
  }
  // Narrower than the questions: drawn again, each question on two rows.
  run.resize(25, 40);
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{7, 4}; }))
      << run.screen().dump();
  EXPECT_TRUE(lines_are(run.screen(), 0,
                        {"", old_question.substr(0, 40), old_question.substr(40), "> 900", "",
                         new_question.substr(0, 40), new_question.substr(40), "> 12", ""}));
  run.type("00\r");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  EXPECT_EQ(shell_status(run), 0);
  EXPECT_EQ(dir.read(plan_file), plan_for(900, 1200));
}

// ==== A write cut short by a stop ====

// The syscall the process is in, from /proc/PID/syscall (its number), or -1.
long syscall_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

TEST(ctrl_z, while_a_clear_waits_on_a_terminal_that_stopped_reading_then_bg_draws_nothing_more) {
  // A 400 x 400 terminal: the first clear is some 160 KB, far more than the
  // terminal holds while nobody reads it. The test stops reading once the
  // title's dots run, so the clear waits; Ctrl-Z there, and bg: the rest of
  // the clear must not land on the shell's screen from the background. fg
  // draws the screen whole again.
  temp_dir dir;
  launch_options options = in_bash(dir);
  options.rows = 400;
  options.cols = 400;
  session run(options, "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  run.type(program_path() + "\r");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains("..........") && !s.cursor_visible(); }))
      << run.screen().dump();
  const pid_t job = job_of(run);
  ASSERT_GT(job, 0);
  // Not reading from here on: the clear after the title's pause fills the
  // terminal and waits, in a write or in the wait for room.
  const auto deadline = session::clock::now() + 20s;
  bool waiting = false;
  while (!waiting && session::clock::now() < deadline) {
    const long call = syscall_of(job);
    waiting = process_state(job) == 'S' && (call == SYS_write || call == SYS_poll || call == SYS_ppoll);
    if (!waiting) ::poll(nullptr, 0, 20);
  }
  ASSERT_TRUE(waiting) << "the program never waited on the full terminal (state " << process_state(job) << ")";
  run.type("\x1a");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains("Stopped") && at_shell_prompt(s); }))
      << run.screen().dump();
  const std::size_t sent_on = run.log().size();
  run.type("bg\r");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    return run.log().find("&", sent_on) && at_shell_prompt(s) && process_state(job) == 'T';
  })) << "state " << process_state(job);
  // bash writes no escape and no run of spaces; the clear is all of those.
  std::string since = run.log().bytes().substr(sent_on);
  for (std::size_t at; (at = since.find(program_path())) != std::string::npos;) since.erase(at, program_path().size());
  EXPECT_EQ(since.find('\x1b'), std::string::npos) << "drawn from the background: " << since.size() << " bytes";
  EXPECT_EQ(since.find("          "), std::string::npos) << "drawn from the background: " << since.size() << " bytes";
  run.type("fg\r");
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  EXPECT_EQ(shell_status(run), 0);
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

// ==== Another user's terminal ====

// The program run as a user who may not open its terminal by name: as root,
// nobody (through setpriv) on root's pseudo-terminal, whose mode is 0620;
// otherwise the test's own user on a terminal its shell first takes every
// permission from. `without_a_controlling_terminal`: in a session of its own
// too (setsid), so not even /dev/tty is its terminal.
launch_options as_another_user(const temp_dir& dir, bool without_a_controlling_terminal) {
  launch_options options = in(dir);
  std::vector<std::string> words;
  if (without_a_controlling_terminal) words = {"/usr/bin/setsid", "--wait"};
  if (::geteuid() == 0) {
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    words.push_back(program_for_everyone(program_path()));
  } else {
    options.arguments = {"-c", "chmod 000 \"$(tty)\" && exec \"$@\"", "sh"};
    words.push_back(program_path());
  }
  options.arguments.insert(options.arguments.end(), words.begin(), words.end());
  return options;
}

const char* another_user_runner() { return ::geteuid() == 0 ? "/usr/bin/setpriv" : "/bin/sh"; }

TEST(another_user, ctrl_c_in_the_first_pause_gives_the_terminal_back) {
  temp_dir dir;
  session run(as_another_user(dir, false), another_user_runner());
  ASSERT_TRUE(in_title_pause(run));
  ASSERT_TRUE(settings_taken(run));
  const std::size_t before = run.log().size();
  run.type("\x03");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(SIGINT)) << status.describe();
  EXPECT_TRUE(terminal_restored(run, before));
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_EQ(run.screen().cursor().col, 0) << run.screen().dump();
}

TEST(another_user, with_no_controlling_terminal_a_signal_gives_it_back_through_the_screens_own_descriptor) {
  temp_dir dir;
  session run(as_another_user(dir, true), another_user_runner());
  ASSERT_TRUE(in_title_pause(run));
  ASSERT_TRUE(settings_taken(run));
  const pid_t program = job_of(run);
  ASSERT_GT(program, 0);
  const std::size_t before = run.log().size();
  ::kill(program, SIGTERM);
  run.finish();
  EXPECT_TRUE(terminal_restored(run, before));
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_EQ(run.screen().cursor().col, 0) << run.screen().dump();
}

// ==== Stopped from outside, sent on in the background ====

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(job_control, stopped_by_sigstop_then_bg_leaves_the_shells_terminal_alone) {
  temp_dir dir;
  session run(in_bash(dir), "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  // What bash sets for its own line editing at the prompt.
  const termios shell_settings = terminal_settings(run);
  ASSERT_EQ(shell_settings.c_lflag & ICANON, 0u) << "bash reads its line without the terminal's editing";
  run.type(program_path() + "\r");
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains(total_question) && s.line(2) == ">"; }))
      << run.screen().dump();
  ASSERT_TRUE(settings_taken(run));
  const pid_t job = job_of(run);
  ASSERT_GT(job, 0);

  // SIGSTOP cannot be caught: the program's own settings are still on when
  // bash takes the terminal back.
  ::kill(job, SIGSTOP);
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains("Stopped") && at_shell_prompt(s); }))
      << run.screen().dump();
  run.type("bg\r");
  // In the background its read stops it (SIGTTIN); bash is at its prompt again.
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    return s.contains("versewright &") && at_shell_prompt(s) && process_state(job) == 'T';
  })) << run.screen().dump() << "state " << process_state(job);
  EXPECT_TRUE(same_settings(terminal_settings(run), shell_settings))
      << "the terminal's settings changed behind bash's back: c_lflag " << std::hex << terminal_settings(run).c_lflag
      << ", bash had " << shell_settings.c_lflag;

  // A key at the shell's prompt: bash's own line editing works (Left moves its cursor).
  run.type("echo one\x1b[D\x1b[D\x1b[Dx\r");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.find_line("xone") != -1 && at_shell_prompt(s); }))
      << run.screen().dump();
  EXPECT_TRUE(same_settings(terminal_settings(run), shell_settings));

  // fg gives the program the terminal again: its screen as it was, its settings.
  run.type("fg\r");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) {
    return s.cursor() == cursor_position{2, 2} && s.line(1) == total_question && s.line(3).empty();
  })) << run.screen().dump();
  EXPECT_TRUE(settings_taken(run));
  run.type("1200\r");
  ASSERT_TRUE(run.wait_for_text(closing_line)) << run.screen().dump();
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  EXPECT_TRUE(same_settings(terminal_settings(run), shell_settings));
  EXPECT_EQ(shell_status(run), 0);
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

// What a program run from the shell now finds: the terminal's line editing on
// (stty lists -icanon only while it is off).
::testing::AssertionResult settings_seen_by_the_shell(session& run) {
  run.type("case \"$(stty)\" in *-icanon*) echo MODE=raw;; *) echo MODE=cooked;; esac\r");
  const auto answered = [](const vt_screen& s) {
    for (int row = 0; row < s.rows(); ++row) {
      if (s.line(row).rfind("MODE=", 0) == 0) return true;
    }
    return false;
  };
  if (!run.wait_until(answered) || !run.wait_until(at_shell_prompt)) {
    return ::testing::AssertionFailure() << "stty gave no answer:\n" << run.screen().dump();
  }
  if (run.screen().find_line("MODE=cooked") == -1) {
    return ::testing::AssertionFailure() << "terminal settings not given back:\n" << run.screen().dump();
  }
  return ::testing::AssertionSuccess();
}

TEST(ctrl_z, at_dash_in_a_pause_and_at_a_question_and_bg_in_between) {
  // bash puts its own saved settings back when a job stops, which would hide a
  // program that forgot to; dash leaves the terminal as the program left it.
  // Nor does dash start its job line on a fresh row, as bash does.
  temp_dir dir;
  launch_options options = in(dir);
  options.arguments = {"-c", "PS1='$ ' exec dash -i"};
  session run(options, "/bin/sh");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  run.type(program_path() + "\r");

  // Ctrl-Z among the title's dots, then bg: the program stops itself before
  // its next dot, and fg draws the title again and finishes the pause.
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains("..........") && !s.cursor_visible(); }))
      << run.screen().dump();
  ASSERT_TRUE(settings_taken(run));
  std::size_t before = run.log().size();
  run.type("\x1a");
  ASSERT_TRUE(stopped_and_given_back(run, before));
  EXPECT_TRUE(settings_seen_by_the_shell(run));
  ASSERT_TRUE(sent_on_in_the_background_draws_nothing(run, program_path()));
  const std::size_t resume = run.log().size();
  run.type("fg\r");
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  const std::size_t redrawn_at = *run.log().find(clear_screen, resume);
  const vt_screen title = run.replay(*run.log().find(clear_screen, redrawn_at + 1));
  EXPECT_TRUE(shows_title(title));
  EXPECT_TRUE(dots_are(title, 16, 0, pause_dots(80)));
  EXPECT_FALSE(title.contains("Stopped")) << title.dump();

  // Ctrl-Z at a question, right after the answer typed so far.
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{2, 2}; }))
      << run.screen().dump();
  run.type("12");
  ASSERT_TRUE(run.wait_for_text("> 12")) << run.screen().dump();
  before = run.log().size();
  run.type("\x1a");
  ASSERT_TRUE(stopped_and_given_back(run, before));
  EXPECT_TRUE(settings_seen_by_the_shell(run));
  run.type("fg\r");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) {
    return s.cursor() == cursor_position{2, 4} && s.line(2) == "> 12" && !s.contains("Stopped");
  })) << run.screen().dump();
  EXPECT_TRUE(settings_taken(run));
  run.type("00\r");

  ASSERT_TRUE(run.wait_until(in_the_closing_pause)) << run.screen().dump();
  EXPECT_TRUE(closing_keys_dropped_and_the_plan_written(run, dir));
}

TEST(ctrl_z, while_answers_from_a_pipe_are_slow_to_come_fg_draws_the_screen_at_once) {
  // The answers wait for a file the test makes at the end; meanwhile the
  // program waits on the pipe, where a stop and fg, and a resize, must draw the
  // screen again as they do at a terminal read.
  temp_dir dir;
  session run(in_bash(dir), "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  run.type("(until [ -e go ]; do sleep 0.05; done; printf '1\\n1200\\n') | " + program_path() + "\r");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    return s.contains(menu_question) && s.line(s.cursor().row) == ">";
  })) << run.screen().dump();
  const std::size_t before = run.log().size();
  run.type("\x1a");
  ASSERT_TRUE(stopped_and_given_back(run, before));
  run.type("fg\r");
  const auto menu_again = [](const vt_screen& s) {
    const int row = s.cursor().row;
    return s.cursor().col == 2 && s.line(row) == ">" && row >= 1 && s.line(row - 1) == menu_question &&
           !s.contains("Stopped") && !s.contains("fg");
  };
  ASSERT_TRUE(run.wait_until(menu_again, 15s)) << run.screen().dump();
  EXPECT_TRUE(shows_instruction_box(run.screen()));

  // Narrower than the box: drawn again, each of its rows on two.
  run.resize(25, 40);
  const std::string bottom_half = screen_texts::instruction_box.back().substr(40);
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) { return menu_again(s) && s.find_line(bottom_half) != -1; },
                             15s))
      << run.screen().dump();
  EXPECT_TRUE(settings_taken(run));

  // Stopped from outside, sent on with bg, and brought back with fg while it
  // still waits: fg of a running job sends no signal. The program finds the
  // foreground its own again, draws the screen and takes its settings again,
  // so keys typed meanwhile do not show on it.
  const pid_t pipeline = ::getpgid(job_of(run));
  ASSERT_GT(pipeline, 0);
  ::kill(-pipeline, SIGSTOP);
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains("Stopped") && at_shell_prompt(s); }))
      << run.screen().dump();
  const std::size_t sent_on = run.log().size();
  run.type("bg\r");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) { return run.log().find("&", sent_on) && at_shell_prompt(s); }))
      << run.screen().dump();
  run.type("fg\r");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) { return menu_again(s) && s.find_line(bottom_half) != -1; },
                             15s))
      << run.screen().dump();
  EXPECT_TRUE(settings_taken(run));

  dir.write("go", "");
  ASSERT_TRUE(run.wait_for_text(closing_line)) << run.screen().dump();
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  EXPECT_EQ(shell_status(run), 0);
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

// ==== A stop right before a write ====

// The descriptors of a stopped process: each number, its flags as
// /proc/PID/fdinfo shows them (O_CLOEXEC among them), and where it leads.
struct open_descriptor {
  int fd;
  unsigned long flags;
  std::string target;
};

std::vector<open_descriptor> descriptors_of(pid_t pid) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::vector<open_descriptor> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(proc / "fd", error)) {
    open_descriptor descriptor{std::stoi(entry.path().filename().string()), 0, {}};
    std::ifstream info(proc / "fdinfo" / entry.path().filename());
    for (std::string word; info >> word;) {
      if (word == "flags:") {
        info >> std::oct >> descriptor.flags;
        break;
      }
    }
    descriptor.target = std::filesystem::read_symlink(entry.path(), error).string();
    found.push_back(descriptor);
  }
  return found;
}

// Every descriptor the program opened itself (all but those it inherited
// from the shell `shell`, which are open in the shell without O_CLOEXEC)
// closes at an exec, and the terminal is drawn on through a non-blocking
// description of the program's own, or (`own` false) through none but the
// blocking one it shares with the shell.
::testing::AssertionResult descriptors_as_expected(pid_t program, pid_t shell, bool own) {
  std::vector<int> inherited;
  for (const open_descriptor& d : descriptors_of(shell)) {
    if ((d.flags & O_CLOEXEC) == 0) inherited.push_back(d.fd);
  }
  const std::vector<open_descriptor> descriptors = descriptors_of(program);
  std::string listed;
  bool own_seen = false;
  bool failed = false;
  for (const open_descriptor& d : descriptors) {
    const bool opened_here = std::find(inherited.begin(), inherited.end(), d.fd) == inherited.end();
    listed += std::to_string(d.fd) + " -> " + d.target + " flags " + std::to_string(d.flags) +
              (opened_here ? "\n" : " (inherited)\n");
    if (!opened_here) continue;
    if ((d.flags & O_CLOEXEC) == 0) failed = true;
    if (d.target.starts_with("/dev/pts/") || d.target == "/dev/tty") own_seen |= (d.flags & O_NONBLOCK) != 0;
  }
  if (descriptors.size() < 3 || failed || own_seen != own) {
    return ::testing::AssertionFailure() << "the program's descriptors (flags in decimal; O_CLOEXEC " << O_CLOEXEC
                                         << ", O_NONBLOCK " << O_NONBLOCK << "), its own description "
                                         << (own ? "expected" : "not expected") << ":\n" << listed;
  }
  return ::testing::AssertionSuccess();
}

enum class drawn_through { its_own_description, the_screens_shared_one };

std::string name_of(drawn_through through) {
  return through == drawn_through::its_own_description ? "through_its_own_description"
                                                         : "through_the_screens_shared_one";
}

// bash, ready to start the program with the preloads `preloads` (and the one
// that opens no terminal, for the screen's description), and `variables` for
// them. The command that starts it is program_with_preloads.
launch_options in_bash_with_preloads(const temp_dir& dir, std::string preloads, drawn_through through,
                                     std::vector<std::pair<std::string, std::string>> variables) {
  launch_options options = in_bash(dir);
  if (through == drawn_through::the_screens_shared_one) {
    preloads += (preloads.empty() ? "" : " ") + std::string(VERSEWRIGHT_NO_TERMINAL_OPENS);
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment = std::move(variables);
  options.environment.emplace_back("VW_PRELOADS", preloads);
  // A sanitizer build wants its runtime first among the libraries.
  options.environment.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  return options;
}

// Preloaded into the program alone: the shell goes without.
std::string program_with_preloads() { return "LD_PRELOAD=$VW_PRELOADS " + program_path() + "\r"; }

class stopped_right_before_a_write : public ::testing::TestWithParam<std::tuple<drawn_through, int>> {};

TEST_P(stopped_right_before_a_write, then_bg_lets_none_of_it_out_and_fg_draws_the_screen_whole) {
  // A stop after the program's last look at what its handlers noted and
  // before the write() itself (the preload sends it from there, right before
  // a clear): Ctrl-Z's SIGTSTP, whose handler gives the terminal back, or a
  // SIGSTOP, which runs none. Once bg continues the program, the write goes
  // on, in the background. None of it may reach the shell's screen: the
  // program stops itself at the next thing it draws (SIGTTOU), and fg draws
  // the screen whole. Twice: the second stop lands right before the first
  // write after fg gave the program the terminal again. Through the program's
  // own description of the terminal, and through the screen's, which it
  // shares with the shell, when no terminal opens for it.
  const auto [through, stop_signal] = GetParam();
  const bool own = through == drawn_through::its_own_description;
  temp_dir dir;
  session run(in_bash_with_preloads(dir, VERSEWRIGHT_STOP_BEFORE_WRITE, through,
                                    {{"VERSEWRIGHT_STOPS", "2"},
                                     {"VERSEWRIGHT_STOP_SIGNAL", std::to_string(stop_signal)}}),
              "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  std::size_t before = run.log().size();
  run.type(program_with_preloads());
  const pid_t job = job_of(run);
  ASSERT_GT(job, 0);
  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE(stop);
    if (stop_signal == SIGTSTP) {
      ASSERT_TRUE(stopped_and_given_back(run, before));
    } else {
      ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
        return run.log().find("Stopped", before) && at_shell_prompt(s);
      })) << run.screen().dump();
    }
    // bg, and the shell waits for the job's next change: its stop for the
    // terminal's output, 128 + SIGTTOU. Everything the program wrote in the
    // background came before the shell says so. (The word is split in the
    // command, so that only the answer reads "waited=".)
    const std::size_t sent_on = run.log().size();
    run.type("bg; wait %1; echo \"wait\"\"ed=$?\"\r");
    ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
      return run.log().find("waited=", sent_on) && at_shell_prompt(s);
    })) << run.screen().dump();
    EXPECT_NE(run.screen().find_line("waited=" + std::to_string(128 + SIGTTOU)), -1) << run.screen().dump();
    EXPECT_EQ(process_state(job), 'T');
    std::string since = run.log().bytes().substr(sent_on, *run.log().find("waited=", sent_on) - sent_on);
    for (std::size_t at; (at = since.find(program_path())) != std::string::npos;) since.erase(at, program_path().size());
    // bash writes no escape here; the clear begins with one.
    EXPECT_EQ(since.find('\x1b'), std::string::npos) << "drawn from the background: " << ::testing::PrintToString(since);
    EXPECT_TRUE(descriptors_as_expected(job, run.child().pid(), own));
    before = run.log().size();
    run.type("fg\r");
  }
  const auto menu_whole = [](const vt_screen& s) {
    const cursor_position at = s.cursor();
    if (at.col != 2 || s.line(at.row) != ">" || at.row < 1 || s.line(at.row - 1) != menu_question) return false;
    for (int row = at.row + 1; row < s.rows(); ++row) {
      if (!s.line(row).empty()) return false;
    }
    return static_cast<bool>(shows_instruction_box(s)) && !s.contains("Stopped") && !s.contains("waited");
  };
  ASSERT_TRUE(run.wait_until(menu_whole)) << run.screen().dump();
  EXPECT_TRUE(settings_taken(run));
  EXPECT_TRUE(descriptors_as_expected(job, run.child().pid(), own));
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  EXPECT_TRUE(settings_seen_by_the_shell(run));
  EXPECT_EQ(shell_status(run), 0);
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

INSTANTIATE_TEST_SUITE_P(each, stopped_right_before_a_write,
                         ::testing::Combine(::testing::Values(drawn_through::its_own_description,
                                                              drawn_through::the_screens_shared_one),
                                            ::testing::Values(SIGTSTP, SIGSTOP)),
                         [](const ::testing::TestParamInfo<std::tuple<drawn_through, int>>& param) {
                           return name_of(std::get<0>(param.param)) + "_by_" + signal_name(std::get<1>(param.param));
                         });

// What comes after a stop right before the normal end's reset.
enum class then { fg, bg_and_fg };

class stopped_right_before_the_end_s_reset : public ::testing::TestWithParam<then> {};

TEST_P(stopped_right_before_the_end_s_reset, leaves_the_terminal_given_back_and_writes_nothing_in_the_background) {
  // The plan written and the closing pause over, a stop lands right before
  // the end's write of the reset (the preload sends SIGTSTP from there): the
  // handler gives the terminal back, and the write goes on once the program
  // is continued. After fg the end's reset reaches the terminal all the same;
  // sent on with bg first, none of it lands on the shell's screen, and the
  // program stops at its change of the settings back (SIGTTOU) until fg.
  temp_dir dir;
  session run(in_bash_with_preloads(dir, VERSEWRIGHT_STOP_BEFORE_WRITE, drawn_through::its_own_description,
                                    {{"VERSEWRIGHT_STOP_BEFORE", "reset"}}),
              "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  run.type(program_with_preloads());
  const pid_t job = job_of(run);
  ASSERT_GT(job, 0);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  ASSERT_TRUE(run.wait_for_text(closing_line)) << run.screen().dump();
  const std::size_t before = run.log().size();
  ASSERT_TRUE(stopped_and_given_back(run, before));
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
  if (GetParam() == then::bg_and_fg) {
    const std::size_t sent_on = run.log().size();
    run.type("bg; wait %1; echo \"wait\"\"ed=$?\"\r");
    ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
      return run.log().find("waited=", sent_on) && at_shell_prompt(s);
    })) << run.screen().dump();
    EXPECT_NE(run.screen().find_line("waited=" + std::to_string(128 + SIGTTOU)), -1) << run.screen().dump();
    std::string since = run.log().bytes().substr(sent_on, *run.log().find("waited=", sent_on) - sent_on);
    for (std::size_t at; (at = since.find(program_path())) != std::string::npos;) since.erase(at, program_path().size());
    EXPECT_EQ(since.find('\x1b'), std::string::npos) << "written from the background: " << ::testing::PrintToString(since);
  }
  const std::size_t resumed = run.log().size();
  run.type("fg\r");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    return run.log().find(program_path(), resumed) && at_shell_prompt(s) && process_state(job) == '?';
  })) << run.screen().dump() << "state " << process_state(job);
  if (GetParam() == then::fg) {
    // The end's own reset, after fg, and its effect on the screen.
    EXPECT_TRUE(terminal_restored(run, resumed));
  } else {
    // Nothing more to give back after the handler's: the end's went nowhere.
    EXPECT_TRUE(terminal_restored(run, before));
  }
  EXPECT_TRUE(settings_seen_by_the_shell(run));
  EXPECT_EQ(shell_status(run), 0);
}

INSTANTIATE_TEST_SUITE_P(each, stopped_right_before_the_end_s_reset, ::testing::Values(then::fg, then::bg_and_fg),
                         [](const ::testing::TestParamInfo<then>& param) {
                           return param.param == then::fg ? "then_fg" : "then_bg_and_fg";
                         });

class stopped_by_ctrl_z : public ::testing::TestWithParam<drawn_through> {};

TEST_P(stopped_by_ctrl_z, then_ended_by_a_signal_at_fg_gives_the_terminal_back) {
  // Stopped, the flow's descriptor goes nowhere until the program looks at
  // the terminal again; a SIGTERM sent meanwhile is handled the moment fg
  // continues it, before any look. Its handler gives the terminal back
  // through a descriptor of its own, so the reset reaches the terminal.
  temp_dir dir;
  session run(in_bash_with_preloads(dir, "", GetParam(), {}), "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  run.type(program_with_preloads());
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains("..........") && !s.cursor_visible(); }))
      << run.screen().dump();
  const pid_t job = job_of(run);
  ASSERT_GT(job, 0);
  const std::size_t before = run.log().size();
  run.type("\x1a");
  ASSERT_TRUE(stopped_and_given_back(run, before));
  ASSERT_EQ(process_state(job), 'T');
  ::kill(job, SIGTERM);
  const std::size_t resumed = run.log().size();
  run.type("fg\r");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    return run.log().find("Terminated", resumed) && at_shell_prompt(s);
  })) << run.screen().dump();
  EXPECT_TRUE(terminal_restored(run, resumed));
  EXPECT_EQ(shell_status(run), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(each, stopped_by_ctrl_z,
                         ::testing::Values(drawn_through::its_own_description, drawn_through::the_screens_shared_one),
                         [](const ::testing::TestParamInfo<drawn_through>& param) { return name_of(param.param); });

// ==== The terminal shared with the shell and its other jobs ====

// The rows of the screen that start with `prefix`, joined.
std::string rows_starting_with(const vt_screen& s, std::string_view prefix) {
  std::string found;
  for (int row = 0; row < s.rows(); ++row) {
    if (s.line(row).starts_with(prefix)) found += s.line(row) + "\n";
  }
  return found;
}

TEST(shared_terminal, a_job_writing_beside_the_program_never_finds_the_terminal_non_blocking) {
  // The program starts in the background while a sibling pipeline writes
  // megabytes to the same terminal: it stops itself before it draws, and
  // nothing it does may change the terminal's open file description under the
  // writer (O_NONBLOCK there makes tr fail with EAGAIN).
  temp_dir dir;
  session run(in_bash(dir), "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  run.type("(sleep 0.2; exec " + program_path() +
           ") & head -c 20000000 /dev/zero | tr '\\0' x; written=$?; echo; echo WRITER=$written\r");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return !rows_starting_with(s, "WRITER=").empty(); }, 120s))
      << run.screen().dump();
  EXPECT_EQ(rows_starting_with(run.screen(), "WRITER="), "WRITER=0\n") << run.screen().dump();
  EXPECT_FALSE(run.log().find("Resource temporarily unavailable").has_value()) << run.screen().dump();
  const pid_t job = job_of(run);
  ASSERT_TRUE(run.wait_until([&](const vt_screen&) { return process_state(job) == 'T'; })) << process_state(job);
  const std::size_t killed_at = run.log().size();
  run.type("kill -KILL %1\r");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    const char state = process_state(job);
    return (state == 'Z' || state == '?') && at_shell_prompt(s);
  })) << run.screen().dump() << "state " << process_state(job);
  // bash may be back at its prompt before it has heard of the death, and then
  // leaves the zombie, and the job "Stopped", until it next waits for a
  // command of its own: one more makes it reap the job and say so.
  run.type("sleep 0\r");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) {
    return process_state(job) == '?' && run.log().find("Killed", killed_at) && at_shell_prompt(s);
  })) << run.screen().dump();
  run.type("exit\r");
  EXPECT_TRUE(run.finish().exited_with(0));
}

TEST(shared_terminal, started_in_the_background_under_tostop_it_writes_nothing_until_fg) {
  temp_dir dir;
  session run(in_bash(dir), "/bin/bash");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  run.type("stty tostop\r");
  ASSERT_TRUE(run.wait_for_bytes("$ ", 2)) << run.screen().dump();
  const std::size_t started = run.log().size();
  run.type(program_path() + " &\r");
  const pid_t job = job_of(run);
  ASSERT_GT(job, 0);
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) { return at_shell_prompt(s) && process_state(job) == 'T'; }))
      << run.screen().dump() << "state " << process_state(job);
  // bash tells of the stop at its next prompt.
  run.type("\r");
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.contains("Stopped") && at_shell_prompt(s); }))
      << run.screen().dump();
  // Nothing but the shell's own lines: no escape at all, no reset, no clear.
  std::string since = run.log().bytes().substr(started);
  for (std::size_t at; (at = since.find(program_path())) != std::string::npos;) since.erase(at, program_path().size());
  EXPECT_EQ(since.find('\x1b'), std::string::npos) << run.screen().dump();

  run.type("fg\r");
  ASSERT_TRUE(in_title_pause(run));
  EXPECT_TRUE(settings_taken(run));
  run.type("\x03");
  ASSERT_TRUE(run.wait_until(at_shell_prompt)) << run.screen().dump();
  EXPECT_TRUE(settings_seen_by_the_shell(run));
  run.type("exit\r");
  EXPECT_TRUE(run.finish().exited_with(0));
}

}  // namespace
}  // namespace e2e
