// The plan file in the real world: a FIFO in its place, a write that fails
// midway with an old plan there, a failure while standard output is redirected.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <vector>

#include "plan/plan_text.h"
#include "screen_checks.h"
#include "terminal_checks.h"

namespace e2e {
namespace {

std::vector<std::string> names_in(const temp_dir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(plan_file, a_fifo_in_its_place_stops_at_once_instead_of_hanging) {
  temp_dir dir;
  ASSERT_EQ(::mkfifo((dir / plan_file).c_str(), 0644), 0);
  session run(in(dir));
  // A FIFO opens for reading without a writer, so the old-plan warning comes first.
  ASSERT_TRUE(run.wait_for_text("Warning: The program has detected that you already have a file"))
      << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish(std::chrono::seconds(10));
  EXPECT_TRUE(status.exited_with(ENXIO)) << status.describe();
  EXPECT_NE(run.screen().find_line("Runtime error 6: cannot create Reading_Schedule.txt: No such device or address"),
            -1)
      << run.screen().dump();
  EXPECT_FALSE(run.screen().contains(closing_line));
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_TRUE(settings_given_back(run));
  struct stat info {};
  ASSERT_EQ(::lstat((dir / plan_file).c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(plan_file, a_write_that_fails_midway_keeps_the_old_plan_byte_for_byte) {
  // A file-size limit well below the plan's 13,603 bytes, with SIGXFSZ ignored,
  // makes the write fail with EFBIG partway through, as a disk filling up would.
  temp_dir dir;
  const std::string old_plan = plan_for(369);
  dir.write(plan_file, old_plan);
  launch_options options = in(dir);
  options.limits = {{RLIMIT_FSIZE, 4096}};
  options.ignored_signals = {SIGXFSZ};
  session run(options);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(101)) << status.describe();
  EXPECT_NE(run.screen().find_line("Runtime error 101: cannot write Reading_Schedule.txt: File too large"), -1)
      << run.screen().dump();
  EXPECT_FALSE(run.screen().contains(closing_line));
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_EQ(dir.read(plan_file), old_plan);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{plan_file}) << "a temporary file was left behind";
}

TEST(plan_file, a_failed_create_with_output_redirected_is_reported_on_the_screen_and_in_the_file) {
  temp_dir dir;
  std::filesystem::create_directory(dir / plan_file);
  launch_options options = in(dir);
  options.stdout_file = dir / "stdout.txt";
  session run(options);
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();
  const std::string report = "Runtime error 21: cannot create Reading_Schedule.txt: Is a directory";
  EXPECT_TRUE(status.exited_with(21)) << status.describe();
  EXPECT_NE(run.screen().find_line(report), -1) << run.screen().dump();
  EXPECT_EQ(dir.read("stdout.txt"), report + "\r\n");
  EXPECT_TRUE(terminal_restored(run));
}

TEST(plan_file, a_replaced_plan_keeps_the_old_files_permissions) {
  temp_dir dir;
  dir.write(plan_file, "an earlier plan\r\n");
  std::filesystem::permissions(dir / plan_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                    std::filesystem::perms::others_read);
  dir.write("answers.txt", "1\n1200\n");
  launch_options options = in(dir);
  options.input = input_source::file;
  options.input_file = dir / "answers.txt";
  session run(options);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.exited_with(0)) << status.describe();
  EXPECT_EQ(dir.read(plan_file), plan_for(1200));
  struct stat info {};
  ASSERT_EQ(::stat((dir / plan_file).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{plan_file, "answers.txt"}));
}

}  // namespace
}  // namespace e2e
