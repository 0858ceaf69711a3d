// The terminal as a user types on it: keys typed during a pause, editing an
// answer, resizing the window, the terminal's settings during and after a run,
// and odd standard streams (a non-blocking terminal, closed or redirected
// descriptors).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <filesystem>
#include <string>
#include <vector>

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

// Ctrl-S would stop the terminal's output with flow control on, and every key
// after it would go unseen until a Ctrl-Q: here they are keys like the other
// control keys, a "?" each in the answer, and the echo goes on.
TEST(line_editing, ctrl_s_and_ctrl_q_freeze_nothing_and_show_as_placeholders) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.wait_for_text(total_question)) << run.screen().dump();
  EXPECT_TRUE(settings_taken(run));
  run.type("\x13" "12");
  ASSERT_TRUE(run.wait_for_text("> ?12")) << "the echo stopped at Ctrl-S\n" << run.screen().dump();
  run.type("\x11" "00");
  ASSERT_TRUE(run.wait_for_text("> ?12?00")) << run.screen().dump();
  // Ctrl-U takes both away again, and the answer is 1200.
  run.type("\x15" "1200\r");
  ASSERT_TRUE(run.wait_for_text(closing_line)) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

// ==== Resizing the window ====

// The program inside tmux, attached to the test's terminal. tmux re-wraps long
// lines when its window changes width, as VTE terminals, kitty and Windows
// Terminal do, and then draws the whole window anew on the test's terminal.
class tmux_window {
 public:
  explicit tmux_window(const temp_dir& dir) : socket_((dir / "tmux.socket").string()) {
    dir.write("tmux.conf", "set -g status off\nset -g default-terminal screen\n");
    config_ = (dir / "tmux.conf").string();
  }
  // Its server outlives the client on a failed test; it goes with the test.
  ~tmux_window() {
    std::string command = tmux();
    command += " -S ";
    command += socket_;
    command += " kill-server 2>/dev/null";
    std::system(command.c_str());
  }
  tmux_window(const tmux_window&) = delete;
  tmux_window& operator=(const tmux_window&) = delete;

  static std::string tmux() { return VERSEWRIGHT_TMUX; }
  static bool installed() { return std::filesystem::exists(tmux()); }

  // `env -u TMUX tmux ... new-session versewright`: its own server, even when
  // the tests themselves run inside tmux.
  launch_options around(launch_options options) const {
    options.arguments = {"-u", "TMUX", tmux(), "-S", socket_, "-f", config_, "new-session", program_path()};
    options.terminal_in_between = true;
    return options;
  }

 private:
  std::string socket_;
  std::string config_;
};

// `text` as a terminal `width` columns wide shows it.
std::vector<std::string> wrapped(const std::string& text, int width) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(width)) {
    rows.push_back(text.substr(at, static_cast<std::size_t>(width)));
  }
  return rows;
}

// The page-count question with `typed` at its prompt, at the screen's width,
// once, and nothing else on the screen; the cursor after the answer.
bool question_screen_with(const vt_screen& s, const std::string& typed) {
  std::vector<std::string> expected = {""};
  for (const std::string& row : wrapped(total_question, s.cols())) expected.push_back(row);
  const int answer_row = static_cast<int>(expected.size());
  std::string answer_line = prompt;
  answer_line += typed;
  for (const std::string& row : wrapped(answer_line, s.cols())) expected.push_back(row);
  for (int row = 0; row < s.rows(); ++row) {
    std::string want = static_cast<std::size_t>(row) < expected.size() ? expected[static_cast<std::size_t>(row)] : "";
    want.erase(want.find_last_not_of(' ') + 1);
    if (s.line(row) != want) return false;
  }
  const int end = static_cast<int>(answer_line.size());
  return s.cursor() == cursor_position{answer_row + end / s.cols(), end % s.cols()};
}

class resizing : public ::testing::TestWithParam<bool> {};

TEST_P(resizing, a_wide_answer_stands_once_and_whole_at_every_width) {
  const bool through_tmux = GetParam();
  if (through_tmux) {
    ASSERT_TRUE(tmux_window::installed()) << "tmux is needed: apt-get install tmux";
  }
  temp_dir dir;
  const tmux_window tmux(dir);
  session run(through_tmux ? tmux.around(in(dir)) : in(dir), through_tmux ? "/usr/bin/env" : program_path());
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  // 92 characters at 80 columns: the answer takes two rows.
  const std::string typed = "12" + std::string(90, '3');
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return question_screen_with(s, ""); })) << run.screen().dump();
  run.type(typed);
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) { return question_screen_with(s, typed); }))
      << run.screen().dump();
  for (const int width : {100, 40, 80}) {
    SCOPED_TRACE(width);
    run.resize(25, static_cast<unsigned short>(width));
    ASSERT_TRUE(run.wait_until([&](const vt_screen& s) { return question_screen_with(s, typed); }))
        << run.screen().dump();
  }
  // Editing goes on at the new width: Ctrl-U, then the right answer.
  run.type("\x15");
  ASSERT_TRUE(run.wait_until([&](const vt_screen& s) { return question_screen_with(s, ""); })) << run.screen().dump();
  run.type("1200\r");
  ASSERT_TRUE(run.wait_for_text(closing_line)) << run.screen().dump();
  const exit_status status = run.finish();
  // tmux does not pass the program's status on; the plan shows the run completed.
  if (!through_tmux) {
    EXPECT_TRUE(status.exited_with(0)) << status.describe();
  }
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

INSTANTIATE_TEST_SUITE_P(terminal, resizing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "rows_rewrapped_by_tmux" : "rows_cut_at_the_new_edge";
                         });

// ==== A terminal without background-colour erase ====

// The program inside GNU screen, attached to the test's terminal, with its own
// terminal type (TERM=screen: no bce): there the rows a line end scrolls in
// come in the terminal's own background unless the program paints them.
class screen_window {
 public:
  explicit screen_window(const temp_dir& dir) : dir_(dir) {
    dir.write("screenrc", "startup_message off\nterm screen\nhardstatus off\n");
    std::filesystem::create_directory(dir / "screens");
    std::filesystem::permissions(dir / "screens", std::filesystem::perms::owner_all);
  }
  static std::string screen() { return VERSEWRIGHT_SCREEN; }
  static bool installed() { return std::filesystem::exists(screen()); }

  launch_options around(launch_options options) const {
    options.arguments = {"-c", (dir_ / "screenrc").string(), program_path()};
    options.environment.emplace_back("SCREENDIR", (dir_ / "screens").string());
    options.terminal_in_between = true;
    return options;
  }

 private:
  const temp_dir& dir_;
};

TEST(no_background_erase, rows_scrolled_in_by_wrong_answers_inside_gnu_screen_stay_black) {
  ASSERT_TRUE(screen_window::installed()) << "GNU screen is needed: apt-get install screen";
  temp_dir dir;
  const screen_window window(dir);
  session run(window.around(in(dir)), screen_window::screen());
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  // Each wrong answer adds three rows: past the bottom after a few.
  for (std::size_t nth = 1; nth <= 8; ++nth) ASSERT_TRUE(run.answer_prompt(nth, "x")) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) {
    return s.cursor() == cursor_position{s.rows() - 1, static_cast<int>(try_again.size())} &&
           s.line(s.rows() - 1) == try_again.substr(0, try_again.size() - 1);
  })) << run.screen().dump();
  const vt_screen& s = run.screen();
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      ASSERT_EQ(s.background_at(row, col), 0) << "the cell at " << row << "," << col << " is not black:\n"
                                              << s.dump();
    }
  }
  // Ctrl-C ends the program, and with its only window GNU screen.
  run.type("\x03");
  run.finish();
}

TEST(terminal_settings, given_back_after_a_complete_run_with_the_cursor_in_column_1) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(in_title_pause(run));
  EXPECT_TRUE(settings_taken(run));
  // Light grey on the program's black, whatever colour the terminal draws it in.
  EXPECT_EQ(run.screen().cursor_color(), "#8c8c8c");
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "369")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_EQ(run.screen().cursor().col, 0) << run.screen().dump();
  EXPECT_EQ(run.screen().line(run.screen().cursor().row), "") << run.screen().dump();
}

TEST(terminal_settings, given_back_at_the_end_when_the_closing_change_is_interrupted_again_and_again) {
  temp_dir dir;
  session run(in_with_preload(dir, VERSEWRIGHT_INTERRUPT_TCSAFLUSH));
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "369")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(settings_given_back(run));
}

TEST(terminal_settings, given_back_whole_when_the_terminal_stalls_a_second_at_the_end_s_reset) {
  // From the end's write of the reset on, the terminal takes nothing for a
  // second (the preload): four times what a signal handler waits for it. The
  // normal end has nobody to keep alive by giving up, so it waits: the
  // terminal's own colours, a visible cursor in its own colour, its own
  // background from the cursor on, all the same.
  temp_dir dir;
  temp_dir notes;
  launch_options options = in_with_preload(dir, VERSEWRIGHT_STALL_AT_RESET);
  options.environment.emplace_back("VERSEWRIGHT_STALL_NOTE", (notes / "stall").string());
  session run(options);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  ASSERT_TRUE(run.wait_for_text(closing_line)) << run.screen().dump();
  const std::size_t closing = run.log().size();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  // The stall met the end's own calls: its write refused, its wait for room
  // held (the preload's count, written as the program exits).
  ASSERT_TRUE(notes.exists("stall")) << "no count from the preload: the program did not exit by exit()";
  int refused = 0;
  int held = 0;
  const std::string note = notes.read("stall");
  EXPECT_EQ(std::sscanf(note.c_str(), "refused %d held %d", &refused, &held), 2) << note;
  EXPECT_GE(refused, 1) << note;
  EXPECT_GE(held, 1) << note;
  EXPECT_TRUE(terminal_restored(run, closing));
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_EQ(run.screen().cursor().col, 0) << run.screen().dump();
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

// The first change to the program's settings met by a fault: a SIGTTOU just
// before it, whose handler gives the terminal back before the change goes on
// (the settings it then finds must not be taken for the ones to give back),
// or an interruption (made again).
class mode_change_fault : public ::testing::TestWithParam<const char*> {};

TEST_P(mode_change_fault, leaves_the_settings_taken_during_the_run_and_given_back_at_its_end) {
  temp_dir dir;
  launch_options options = in_with_preload(dir, VERSEWRIGHT_MODE_CHANGE_FAULT);
  options.environment.emplace_back("VERSEWRIGHT_MODE_FAULT", GetParam());
  session run(options);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.wait_for_text(total_question)) << run.screen().dump();
  EXPECT_TRUE(settings_taken(run));
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

INSTANTIATE_TEST_SUITE_P(at_the_first_change, mode_change_fault, ::testing::Values("sigttou", "eintr"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) == "sigttou" ? "a_sigttou_just_before_it" : "interrupted";
                         });

// The program waits for room on a terminal whose output is paused (Ctrl-S
// on the terminal's side, tcflow), and a resize interrupts that wait: the
// write stops where it was, and once the output flows again the screen is
// drawn whole at the new width, the pause going on.
TEST(paused_output, a_resize_in_the_wait_for_room_has_the_screen_drawn_again_whole) {
  temp_dir dir;
  session run(in(dir));
  ASSERT_TRUE(in_title_pause(run));
  run.child().pause_output(true);
  const auto deadline = session::clock::now() + 10s;
  bool waiting = false;
  while (!waiting && session::clock::now() < deadline) {
    std::ifstream call("/proc/" + std::to_string(run.child().pid()) + "/syscall");
    long number = -1;
    waiting = call >> number && number == SYS_poll;
    if (!waiting) ::poll(nullptr, 0, 20);
  }
  ASSERT_TRUE(waiting) << "the program never waited for room";
  run.resize(25, 100);
  run.child().pause_output(false);
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return shows_title(s) && s.line(16).starts_with(".........."); }))
      << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

// A parent that blocks signals hands its mask over: those the program
// handles are let in, so a resize is seen and Ctrl-C ends it.
TEST(blocked_at_start, a_resize_and_ctrl_c_are_still_seen) {
  temp_dir dir;
  launch_options options = in(dir);
  options.blocked_signals = {SIGWINCH, SIGCONT, SIGINT};
  session run(options);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{2, 2}; }))
      << run.screen().dump();
  run.type("12");
  ASSERT_TRUE(run.wait_for_text("> 12")) << run.screen().dump();
  // Narrower than the question: drawn again on two rows.
  run.resize(25, 40);
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) {
    return s.line(1) == total_question.substr(0, 40) && s.cursor() == cursor_position{3, 4};
  })) << run.screen().dump();
  const std::size_t before = run.log().size();
  run.type("\x03");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(SIGINT)) << status.describe();
  EXPECT_TRUE(terminal_restored(run, before));
  EXPECT_TRUE(settings_given_back(run));
}

TEST(odd_streams, a_non_blocking_terminal_works_as_any_other) {
  temp_dir dir;
  launch_options options = in(dir);
  options.nonblocking_input = true;
  session run(options);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(lines_are(run.screen(), 0, {"", total_question, "> 1200", closing_line, std::string(30, '.')}));
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

TEST(odd_streams, answers_from_a_non_blocking_pipe_that_is_not_ready_yet_are_waited_for) {
  temp_dir dir;
  launch_options options = in(dir);
  options.input = input_source::pipe;
  options.nonblocking_input = true;
  session run(options);
  // Each answer is sent only once the program is asleep waiting for it: its
  // read found nothing there yet, which is no end of input.
  const auto waiting_at = [&](const std::string& question) {
    return run.wait_until([&](const vt_screen& s) {
      return s.contains(question) && process_state(run.child().pid()) == 'S';
    });
  };
  ASSERT_TRUE(waiting_at(menu_question)) << run.screen().dump();
  run.child().write_input("1\n");
  ASSERT_TRUE(waiting_at(total_question)) << run.screen().dump();
  run.child().write_input("1200\n");
  run.child().close_input();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(lines_are(run.screen(), 0, {"", total_question, ">", closing_line}));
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

TEST(odd_streams, a_stop_reported_on_the_terminal_shows_once_with_output_in_a_file) {
  // The screen is then the terminal opened as /dev/tty, and the report's
  // stream (the error output) the same terminal by its own name.
  temp_dir dir;
  launch_options options = in(dir);
  options.stdout_file = dir / "stdout.txt";
  session run(options);
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{14, 2}; }))
      << run.screen().dump();
  run.type("\x04");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(3)) << status.describe();
  EXPECT_EQ(run.log().count(input_ended), 1u) << run.screen().dump();
  EXPECT_TRUE(shown_white_on_black(run.screen(), input_ended));
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_EQ(dir.read("stdout.txt"), "");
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
