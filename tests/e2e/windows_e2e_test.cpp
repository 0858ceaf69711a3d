// The Windows program (versewright.exe) under Wine, in the same pseudo-terminal
// and terminal emulator as the POSIX program: Wine draws the Windows console on
// the terminal with escape sequences of its own, so the checks look at what the
// screen shows rather than at the bytes that drew it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/pauses.h"
#include "plan/plan_text.h"
#include "screen_checks.h"

namespace e2e {
namespace {

const std::string windows_program = VERSEWRIGHT_WINDOWS_EXE;
const std::string closing_dots(30, '.');

// Every run goes through scripts/wine_run.sh in the prefix the test run prepared.
launch_options under_wine(const temp_dir& dir) {
  launch_options options = in(dir);
  options.run_through = {VERSEWRIGHT_WINE_RUN};
  options.environment = {{"WINEPREFIX", VERSEWRIGHT_WINE_PREFIX}};
  return options;
}

// Wine's console takes the terminal into raw mode only when the program first
// reads; keys typed before that would be echoed and their Enter turned into a
// line feed by the terminal itself, which no Windows console does. So every
// answer waits for that (at once after the first).
bool answer_when_reading(session& run, std::size_t nth, std::string_view text) {
  return run.wait_for_raw_terminal() && run.answer_prompt(nth, text);
}

// The screen at the first moment `test` held for it, looked at before each escape
// sequence the terminal received and at the end. Screens only grow until they are
// cleared, so the first moment their last piece is there shows all of them.
std::optional<vt_screen> first_screen_where(const session& run, const std::function<bool(const vt_screen&)>& test) {
  const std::string_view bytes = run.log().bytes();
  vt_screen screen(run.screen().rows(), run.screen().cols());
  std::size_t fed = 0;
  while (fed < bytes.size()) {
    std::size_t next = bytes.find('\x1b', fed + 1);
    if (next == std::string_view::npos) next = bytes.size();
    screen.feed(bytes.substr(fed, next - fed));
    fed = next;
    if (test(screen)) return std::optional<vt_screen>(std::move(screen));
  }
  return std::nullopt;
}

// The names in the test's directory, in order.
std::vector<std::string> names_in(const temp_dir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The plan's temporary file once it holds all `size` bytes: its name, or empty.
std::string complete_temporary(const temp_dir& dir, std::uintmax_t size) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (name.starts_with(std::string(plan_file) + ".") && name.ends_with(".tmp") &&
        std::filesystem::file_size(entry.path(), ignored) == size) {
      return name;
    }
  }
  return {};
}

// The shell's prompt comes on a line of its own: the cursor in column 1, below
// everything the program wrote.
::testing::AssertionResult on_a_fresh_line(const vt_screen& screen) {
  const cursor_position cursor = screen.cursor();
  int last_text = screen.rows() - 1;
  while (last_text >= 0 && screen.line(last_text).empty()) --last_text;
  if (cursor.col == 0 && cursor.row == last_text + 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the cursor stands at row " << cursor.row + 1 << ", column "
                                       << cursor.col + 1 << ", the last text on row " << last_text + 1 << "\n"
                                       << screen.dump();
}

// ---- Another program's handle on the new plan ------------------------------------

// An antivirus scanner, the search indexer or a sync client takes a handle on a
// new file the moment it is closed, without sharing its deletion. The program's
// flush is held (a preloaded fsync) until such a handle is on the complete
// temporary file, so the replace always meets it.
const std::string windows_hold_file = VERSEWRIGHT_WINDOWS_HOLD_FILE;
constexpr char holder_has_it[] = "holder-has-it";

launch_options with_flush_held(const temp_dir& dir) {
  launch_options options = under_wine(dir);
  options.environment.emplace_back("LD_PRELOAD", VERSEWRIGHT_HOLD_FSYNC_UNTIL);
  options.environment.emplace_back("VERSEWRIGHT_FSYNC_RELEASE", (dir / holder_has_it).string());
  return options;
}

// The holder on `name` (in the test's directory), for `hold_ms` once it has it;
// with `map`, a viewer with a view of it mapped.
std::unique_ptr<child_process> hold_file(const temp_dir& dir, const std::string& name, int hold_ms,
                                         bool map = false) {
  launch_options options = under_wine(dir);
  options.with_terminal = false;
  options.input = input_source::closed;
  options.stdout_file = dir / "holder-output.txt";
  options.stderr_file = dir / "holder-errors.txt";
  options.arguments = {name, holder_has_it, std::to_string(hold_ms)};
  if (map) options.arguments.emplace_back("map");
  return std::make_unique<child_process>(windows_hold_file, options);
}

// The program's way out showed the cursor again. (Its colours come back too, but
// Wine draws a colour only with the next text, and resets the terminal's own when
// its console closes, so they are checked where a report follows them.)
::testing::AssertionResult cursor_shown(const vt_screen& screen) {
  if (screen.cursor_visible()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the cursor is still hidden\n" << screen.dump();
}

class windows_program_run : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::filesystem::exists(windows_program)) return;
    // The test command builds the Windows program first and asks for it, so a
    // missing one fails there instead of passing unseen.
    if (std::getenv("VERSEWRIGHT_REQUIRE_WINDOWS") != nullptr) {
      FAIL() << windows_program << " is not built";
    }
    GTEST_SKIP() << windows_program << " is not built (cmake --preset windows && cmake --build --preset windows)";
  }
};

TEST_F(windows_program_run, single_count_of_1200_pages) {
  temp_dir dir;
  session run(under_wine(dir), windows_program);
  ASSERT_TRUE(answer_when_reading(run, 1, "1")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  // The title with its 70th dot, just before the screen cleared for the box.
  const auto title = first_screen_where(run, [](const vt_screen& s) { return s.cells(16, 69, 1) == "."; });
  ASSERT_TRUE(title.has_value()) << run.screen().dump();
  EXPECT_TRUE(shows_title(*title));
  EXPECT_TRUE(dots_are(*title, 16, 0, pause_dots(80)));

  const auto menu = first_screen_where(run, [](const vt_screen& s) { return s.line(14) == "> 1"; });
  ASSERT_TRUE(menu.has_value()) << run.screen().dump();
  EXPECT_TRUE(shows_instruction_box(*menu));
  EXPECT_TRUE(lines_are(*menu, 11, {"", "", menu_question, "> 1", ""}));
  EXPECT_EQ(menu->color_at(13, 0), ansi::white);

  const vt_screen& end = run.screen();
  EXPECT_TRUE(lines_are(end, 0, {"", total_question, "> 1200", closing_line, closing_dots, ""}));
  EXPECT_EQ(end.color_at(3, 0), ansi::white);
  EXPECT_TRUE(dots_are(end, 4, 0, pause_dots(40)));
  EXPECT_TRUE(cursor_shown(end));
  EXPECT_TRUE(on_a_fresh_line(end));

  // Byte for byte the POSIX program's plan: no "\n" became "\r\n" on the way.
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));

  const auto pauses = find_console_pauses(run.log());
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[0].dots, 70u);
  EXPECT_EQ(pauses[1].dots, 30u);
  EXPECT_TRUE(pauses[0].finished && pauses[1].finished);
}

TEST_F(windows_program_run, two_counts_of_900_and_300_pages) {
  temp_dir dir;
  session run(under_wine(dir), windows_program);
  ASSERT_TRUE(answer_when_reading(run, 1, "2")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "900")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 3, "300")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  EXPECT_TRUE(lines_are(run.screen(), 0,
                        {"", old_question, "> 900", "", new_question, "> 300", "", closing_line, closing_dots, ""}));
  EXPECT_EQ(dir.read(plan_file), plan_for(900, 300));
}

TEST_F(windows_program_run, wrong_answers_are_asked_again) {
  temp_dir dir;
  session run(under_wine(dir), windows_program);
  ASSERT_TRUE(answer_when_reading(run, 1, "3")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "-1")) << run.screen().dump();
  // A word then a number on one line: one complaint, then the number at once.
  ASSERT_TRUE(answer_when_reading(run, 3, "x 1")) << run.screen().dump();
  std::size_t prompt = 5;
  for (const char* answer : {"0", "abc", "40000"}) {
    ASSERT_TRUE(answer_when_reading(run, prompt++, answer)) << run.screen().dump();
  }
  // The rest of a line after a number is dropped.
  ASSERT_TRUE(answer_when_reading(run, prompt, "1200 pages")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();

  const auto menu =
      first_screen_where(run, [](const vt_screen& s) { return s.line(23) == "Try a correct number   >"; });
  ASSERT_TRUE(menu.has_value()) << run.screen().dump();
  EXPECT_TRUE(lines_are(*menu, 13,
                        {menu_question, "> 3", "", too_large, "Be reasonable, pick one of the answers displayed  > -1",
                         "", too_small, try_again + "x 1", "", invalid, try_again}));
  EXPECT_TRUE(lines_are(run.screen(), 0,
                        {"", total_question, "> 0", "", invalid, try_again + "abc", "", invalid,
                         try_again + "40000", "", invalid, try_again + "1200 pages", closing_line, closing_dots}));
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

// Replaced though another program holds the new plan for a moment: the program
// waits it out, and the holder's handle is on the file before the replace.
TEST_F(windows_program_run, an_old_plan_is_announced_then_replaced_past_a_brief_lock) {
  temp_dir dir;
  dir.write(plan_file, "an earlier plan\r\n");
  session run(with_flush_held(dir), windows_program);
  ASSERT_TRUE(answer_when_reading(run, 1, "1")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "369")) << run.screen().dump();
  std::string temporary;
  ASSERT_TRUE(run.wait_until([&](const vt_screen&) {
    temporary = complete_temporary(dir, plan_for(369).size());
    return !temporary.empty();
  })) << run.screen().dump();
  const auto holder = hold_file(dir, temporary, 500);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  const auto held = holder->wait_exit(child_process::clock::now() + 30s);
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(held->exited_with(0)) << held->describe() << ": " << dir.read("holder-errors.txt");

  // The warning with its 160th dot, the last one before the screen cleared.
  const auto warning = first_screen_where(run, [](const vt_screen& s) { return s.cells(7, 79, 1) == "."; });
  ASSERT_TRUE(warning.has_value()) << run.screen().dump();
  EXPECT_TRUE(lines_are(
      *warning, 0,
      {"", "Warning: The program has detected that you already have a file",
       "         named, Reading_Schedule.txt! If you wish to save this",
       "         with another name, you should do so now, otherwise it", "         will be overwritten!", ""}));
  EXPECT_EQ(warning->color_at(1, 0), ansi::white);
  EXPECT_TRUE(dots_are(*warning, 6, 0, pause_dots(170)));

  const auto pauses = find_console_pauses(run.log());
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_EQ(pauses[1].dots, 160u);
  EXPECT_NEAR(pauses[1].length.count(), 12.75, 0.25);

  EXPECT_EQ(dir.read(plan_file), plan_for(369));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{plan_file, "holder-errors.txt", holder_has_it,
                                                      "holder-output.txt"}))
      << "a temporary file was left behind";
}

// A holder that never lets go of the new plan: the replace gives up after its
// tries, and so does the removal of the temporary file, so the plan is not
// written in place beside it; the old plan stays, and the report names the
// file left.
TEST_F(windows_program_run, a_new_plan_held_for_good_is_named_and_the_old_plan_stays) {
  temp_dir dir;
  const std::string old_plan = plan_for(369);
  dir.write(plan_file, old_plan);
  session run(with_flush_held(dir), windows_program);
  ASSERT_TRUE(answer_when_reading(run, 1, "1")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "1200")) << run.screen().dump();
  std::string temporary;
  ASSERT_TRUE(run.wait_until([&](const vt_screen&) {
    temporary = complete_temporary(dir, plan_for(1200).size());
    return !temporary.empty();
  })) << run.screen().dump();
  const auto holder = hold_file(dir, temporary, 120'000);
  const exit_status status = run.finish();
  // ERROR_SHARING_VIOLATION.
  EXPECT_TRUE(status.exited_with(32)) << status.describe();

  const vt_screen& end = run.screen();
  const int report = end.find_line("> 1200") + 1;
  ASSERT_GT(report, 0) << end.dump();
  // One report, wrapped onto the next row: the temporary file that would not go.
  const std::string shown = end.cells(report, 0, end.cols()) + end.line(report + 1);
  EXPECT_TRUE(shown.starts_with("Runtime error 32: cannot remove " + temporary + ": ")) << end.dump();
  EXPECT_FALSE(end.contains(closing_line));
  EXPECT_TRUE(on_a_fresh_line(end));

  EXPECT_EQ(dir.read(plan_file), old_plan);
  EXPECT_EQ(dir.read(temporary), plan_for(1200));
}

// An editor or viewer that keeps the old plan open, sharing reading and
// writing but not deletion: no replace can take its name, but a plain
// create-or-truncate writes it, and so does the program, in place.
TEST_F(windows_program_run, an_old_plan_held_open_for_good_is_written_in_place) {
  temp_dir dir;
  dir.write(plan_file, "an earlier plan\r\n");
  const auto holder = hold_file(dir, plan_file, 120'000);
  session run(under_wine(dir), windows_program);
  ASSERT_TRUE(run.wait_until([&](const vt_screen&) { return dir.exists(holder_has_it); })) << dir.read("holder-errors.txt");
  ASSERT_TRUE(answer_when_reading(run, 1, "1")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe() << "\n" << run.screen().dump();
  EXPECT_TRUE(run.screen().contains(closing_line)) << run.screen().dump();
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{plan_file, "holder-errors.txt", holder_has_it,
                                                      "holder-output.txt"}))
      << "a temporary file was left behind";
  EXPECT_FALSE(holder->wait_exit(child_process::clock::now()).has_value()) << "the holder let go before the write";
}

// A viewer that maps the old plan (a read-only view, the file open sharing
// reading and writing): no replace takes its name, and no cut its length, as
// no plain CREATE_ALWAYS of it could. The run ends as that create would:
// refused with its error (ERROR_USER_MAPPED_FILE), the old plan byte for byte,
// not the new plan followed by the old one's tail.
TEST_F(windows_program_run, an_old_plan_a_viewer_has_mapped_ends_as_a_plain_create_would) {
  temp_dir dir;
  const std::string old_plan = plan_for(900, 300);  // longer than the new one
  dir.write(plan_file, old_plan);
  const auto holder = hold_file(dir, plan_file, 120'000, true);
  session run(under_wine(dir), windows_program);
  ASSERT_TRUE(run.wait_until([&](const vt_screen&) { return dir.exists(holder_has_it); })) << dir.read("holder-errors.txt");
  ASSERT_TRUE(answer_when_reading(run, 1, "1")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  // 1224, as Wine hands it on: its low byte.
  EXPECT_TRUE(status.exited_with(1224 & 0xff)) << status.describe() << "\n" << run.screen().dump();
  const vt_screen& end = run.screen();
  const int report = end.find_line("> 1200") + 1;
  ASSERT_GT(report, 0) << end.dump();
  EXPECT_TRUE(end.line(report).starts_with("Runtime error 1224: cannot create Reading_Schedule.txt: ")) << end.dump();
  EXPECT_FALSE(end.contains(closing_line)) << end.dump();
  EXPECT_TRUE(dir.read(plan_file) == old_plan) << "the old plan changed";
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{plan_file, "holder-errors.txt", holder_has_it,
                                                      "holder-output.txt"}))
      << "a temporary file was left behind";
}

// In a French Windows (Wine in a French locale, made for the tests), the
// system's words are French, with letters beyond ASCII: on the screen as they
// are, and in the redirected report in the console's code page. A directory in
// the plan's place is sure to be refused, so that is said before any question.
TEST_F(windows_program_run, a_directory_in_the_plan_files_place_stops_with_status_5_in_the_users_language) {
  temp_dir dir;
  std::filesystem::create_directory(dir / plan_file);
  launch_options options = under_wine(dir);
  options.environment.emplace_back("LOCPATH", VERSEWRIGHT_FRENCH_LOCALE);
  options.environment.emplace_back("LANG", "fr_FR.UTF-8");
  options.environment.emplace_back("LC_ALL", "fr_FR.UTF-8");
  options.stdout_file = dir / "stdout.txt";
  session run(options, windows_program);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(5)) << status.describe();
  EXPECT_FALSE(run.log().find(menu_question)) << run.screen().dump();

  // ERROR_ACCESS_DENIED, in the system's own words after the colon. Wine's
  // console writes UTF-8 to a terminal in a UTF-8 locale.
  const std::string report = "Runtime error 5: cannot create Reading_Schedule.txt: ";
  vt_screen end(run.screen().rows(), run.screen().cols());
  end.decode_utf8(true);
  end.feed(run.log().bytes());
  int row = 0;
  while (row < end.rows() && !end.line(row).starts_with(report)) ++row;
  ASSERT_LT(row, end.rows()) << end.dump();
  const std::u32string words = U"Acc\u00e8s refus\u00e9.";
  std::u32string shown;
  for (int col = 0; col < static_cast<int>(words.size()); ++col) {
    shown.push_back(end.char_at(row, static_cast<int>(report.size()) + col));
  }
  EXPECT_TRUE(shown == words) << end.dump();
  EXPECT_EQ(end.line(row).size(), report.size() + words.size()) << end.dump();
  // White, as the screens' texts are; the console's own colours come back after it.
  EXPECT_EQ(end.color_at(row, 0), 15) << end.dump();
  EXPECT_FALSE(end.contains(closing_line));
  // The French console's code page is 850: "è" is 0x8A there and "é" 0x82.
  EXPECT_EQ(dir.read("stdout.txt"), report + "Acc\x8as refus\x82.\r\n");

  // A directory is no plan file to warn about: only the title pause ran.
  const auto pauses = find_console_pauses(run.log());
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].dots, 70u);
  EXPECT_TRUE(std::filesystem::is_empty(dir / plan_file));
}

TEST_F(windows_program_run, screens_stay_on_the_console_when_output_is_redirected) {
  temp_dir dir;
  launch_options options = under_wine(dir);
  options.stdout_file = dir / "stdout.txt";
  session run(options, windows_program);
  ASSERT_TRUE(answer_when_reading(run, 1, "1")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_TRUE(lines_are(run.screen(), 0, {"", total_question, "> 1200", closing_line, closing_dots}));
  EXPECT_EQ(dir.read("stdout.txt"), "");
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
}

TEST_F(windows_program_run, answers_from_a_redirected_file) {
  temp_dir dir;
  dir.write("answers.txt", "2\n700\n700\n");
  launch_options options = under_wine(dir);
  options.input = input_source::file;
  options.input_file = dir / "answers.txt";
  session run(options, windows_program);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  // Nothing echoes redirected answers, so the program ends each consumed line itself.
  EXPECT_TRUE(
      lines_are(run.screen(), 0, {"", old_question, ">", "", new_question, ">", "", closing_line, closing_dots}));
  EXPECT_EQ(dir.read(plan_file), plan_for(700, 700));
}

TEST_F(windows_program_run, input_ending_at_the_page_count_stops_with_status_3) {
  temp_dir dir;
  dir.write(plan_file, "an earlier plan\r\n");
  dir.write("answers.txt", "1\n");
  launch_options options = under_wine(dir);
  options.input = input_source::file;
  options.input_file = dir / "answers.txt";
  options.stderr_file = dir / "stderr.txt";
  session run(options, windows_program);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(3)) << status.describe();
  EXPECT_EQ(dir.read("stderr.txt"), input_ended + "\r\n");
  EXPECT_TRUE(run.screen().contains(total_question)) << run.screen().dump();
  EXPECT_EQ(dir.read(plan_file), "an earlier plan\r\n");
}

TEST_F(windows_program_run, no_console_stops_with_status_1_before_anything_else) {
  temp_dir dir;
  launch_options options = under_wine(dir);
  options.with_terminal = false;
  options.stdout_file = dir / "stdout.txt";
  options.stderr_file = dir / "stderr.txt";
  session run(options, windows_program);
  const exit_status status = run.finish(std::chrono::seconds(20));
  EXPECT_TRUE(status.exited_with(1)) << status.describe();
  EXPECT_EQ(dir.read("stderr.txt"), "No way to get the console handle\r\n");
  EXPECT_EQ(dir.read("stdout.txt"), "");
  EXPECT_FALSE(dir.exists(plan_file));
}

// ---- Ctrl-C --------------------------------------------------------------------

// STATUS_CONTROL_C_EXIT (0xC000013A), as Wine hands it on: its low byte.
constexpr int control_c_exit = 0x3A;

// The prompt "> " ends the screen's last line; the shell's prompt comes below it.
TEST_F(windows_program_run, ctrl_c_at_the_question_ends_the_program_on_a_fresh_line) {
  temp_dir dir;
  session run(under_wine(dir), windows_program);
  // Typed once the console reads, so the console sees it, not the terminal.
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.cursor() == cursor_position{14, 2}; }))
      << run.screen().dump();
  ASSERT_TRUE(run.wait_for_raw_terminal()) << run.screen().dump();
  ASSERT_EQ(run.screen().pen_color(), ansi::white);
  run.type("\x03");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(control_c_exit)) << status.describe();
  EXPECT_EQ(run.screen().line(14), ">");
  EXPECT_TRUE(on_a_fresh_line(run.screen()));
  EXPECT_FALSE(dir.exists(plan_file));
}

// FlushFileBuffers is an fsync in Wine's own process, so the same preloaded
// fsync that never returns holds the program there, its new plan written to the
// temporary file beside the old one; Ctrl-C must take that file away.
TEST_F(windows_program_run, ctrl_c_while_the_new_plan_is_flushed_removes_the_temporary_file) {
  temp_dir dir;
  const std::string old_plan = plan_for(369);
  dir.write(plan_file, old_plan);
  launch_options options = under_wine(dir);
  options.environment.emplace_back("LD_PRELOAD", VERSEWRIGHT_HOLD_FSYNC);
  session run(options, windows_program);
  ASSERT_TRUE(answer_when_reading(run, 1, "1")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "1200")) << run.screen().dump();
  const auto temporary_complete = [&](const vt_screen&) {
    return !complete_temporary(dir, plan_for(1200).size()).empty();
  };
  ASSERT_TRUE(run.wait_until(temporary_complete)) << run.screen().dump();
  run.type("\x03");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(control_c_exit)) << status.describe();
  EXPECT_EQ(dir.read(plan_file), old_plan);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{plan_file}) << "a temporary file was left behind";
}

// Ctrl-C while the replace waits out another program's handle on the old plan
// stops what would come after: no write in place once the waits are over, and
// no word that the file is complete. The run ends by Ctrl-C, the old plan byte
// for byte and the temporary file gone.
TEST_F(windows_program_run, ctrl_c_while_the_replace_waits_stops_the_steps_after_it) {
  temp_dir dir;
  const std::string old_plan = plan_for(369);
  dir.write(plan_file, old_plan);
  const auto holder = hold_file(dir, plan_file, 120'000);
  session run(under_wine(dir), windows_program);
  ASSERT_TRUE(run.wait_until([&](const vt_screen&) { return dir.exists(holder_has_it); })) << dir.read("holder-errors.txt");
  ASSERT_TRUE(answer_when_reading(run, 1, "1")) << run.screen().dump();
  ASSERT_TRUE(answer_when_reading(run, 2, "1200")) << run.screen().dump();
  // The new plan complete and closed beside the old one: the replace is
  // trying, and keeps trying for 2.13 s.
  ASSERT_TRUE(run.wait_until([&](const vt_screen&) { return !complete_temporary(dir, plan_for(1200).size()).empty(); }))
      << run.screen().dump();
  run.type("\x03");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(control_c_exit)) << status.describe() << "\n" << run.screen().dump();
  EXPECT_FALSE(run.screen().contains(closing_line)) << run.screen().dump();
  EXPECT_TRUE(dir.read(plan_file) == old_plan) << "the old plan was written over after Ctrl-C";
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{plan_file, "holder-errors.txt", holder_has_it,
                                                      "holder-output.txt"}))
      << "a temporary file was left behind";
}

// The dots end the screen's last line mid-row; the shell's prompt comes below.
TEST_F(windows_program_run, ctrl_c_in_a_pause_restores_the_console_and_ends_the_line) {
  temp_dir dir;
  session run(under_wine(dir), windows_program);
  ASSERT_TRUE(run.wait_until([](const vt_screen& s) { return s.cells(16, 0, 3) == "..." && !s.cursor_visible(); }))
      << run.screen().dump();
  run.type("\x03");
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(control_c_exit)) << status.describe();
  EXPECT_TRUE(cursor_shown(run.screen()));
  EXPECT_TRUE(run.screen().line(16).starts_with("...")) << run.screen().dump();
  EXPECT_TRUE(on_a_fresh_line(run.screen()));
}

}  // namespace
}  // namespace e2e
