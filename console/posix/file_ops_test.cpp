#include "console/posix/file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "console/stop.h"

namespace versewright {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own.
class file_ops : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vw_file_ops_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

TEST_F(file_ops, writes_exact_bytes_and_truncates_an_old_file) {
  const std::string name = path("plan.txt");
  posix_write_file(name, std::string(5000, 'x'));
  posix_write_file(name, "a\r\nb\r\n");
  EXPECT_EQ(contents(name), "a\r\nb\r\n");
}

TEST_F(file_ops, a_directory_in_the_way_stops_with_its_error_number) {
  const std::string name = path("Reading_Schedule.txt");
  fs::create_directory(name);
  try {
    posix_write_file(name, "text");
    FAIL() << "no stop";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), EISDIR);
    EXPECT_EQ(std::string(stop.what()), "Runtime error 21: cannot create " + name + ": Is a directory");
    EXPECT_EQ(stop.stream(), report_stream::standard_output);
  }
}

TEST_F(file_ops, a_full_device_stops_with_101) {
  const std::string name = path("Reading_Schedule.txt");
  fs::create_symlink("/dev/full", name);
  try {
    posix_write_file(name, "text");
    FAIL() << "no stop";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), 101);
    EXPECT_EQ(std::string(stop.what()),
              "Runtime error 101: cannot write " + name + ": No space left on device");
  }
}

// Everything in the directory but the names given.
std::vector<std::string> others(const fs::path& dir, std::initializer_list<std::string> known) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
  }
  return found;
}

TEST_F(file_ops, a_replaced_plan_keeps_its_permissions_and_leaves_nothing_else) {
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(name) << "old";
  ASSERT_EQ(::chmod(name.c_str(), 0604), 0);
  struct stat before {};
  ASSERT_EQ(::stat(name.c_str(), &before), 0);
  posix_write_file(name, "new plan");
  struct stat after {};
  ASSERT_EQ(::stat(name.c_str(), &after), 0);
  EXPECT_EQ(contents(name), "new plan");
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
  EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});
}

TEST_F(file_ops, a_new_plan_gets_the_mode_a_plain_create_would_give) {
  const std::string name = path("Reading_Schedule.txt");
  const mode_t old_mask = ::umask(027);
  posix_write_file(name, "plan");
  ::umask(old_mask);
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(file_ops, a_link_the_user_made_stays_and_its_target_gets_the_plan) {
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(path("elsewhere.txt")) << "old";
  fs::create_symlink(path("elsewhere.txt"), name);
  posix_write_file(name, "new plan");
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_EQ(contents(path("elsewhere.txt")), "new plan");

  // A second name for the same file keeps seeing it.
  fs::remove(name);
  std::ofstream(path("original.txt")) << "old";
  fs::create_hard_link(path("original.txt"), name);
  posix_write_file(name, "plan two");
  EXPECT_EQ(contents(path("original.txt")), "plan two");
  EXPECT_EQ(others(dir_, {"Reading_Schedule.txt", "elsewhere.txt", "original.txt"}), std::vector<std::string>{});
}

TEST_F(file_ops, a_fifo_without_a_reader_stops_at_once_with_enxio) {
  const std::string name = path("Reading_Schedule.txt");
  ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
  try {
    posix_write_file(name, "text");
    FAIL() << "no stop";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), ENXIO);
    EXPECT_EQ(std::string(stop.what()), "Runtime error 6: cannot create " + name + ": No such device or address");
  }
}

TEST_F(file_ops, readable_only_for_something_that_opens_as_a_file) {
  EXPECT_FALSE(posix_file_readable(path("missing")));

  std::ofstream(path("empty")).close();
  EXPECT_TRUE(posix_file_readable(path("empty")));

  fs::create_directory(path("folder"));
  EXPECT_FALSE(posix_file_readable(path("folder")));

  // A FIFO with no writer must not hang the check.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  EXPECT_TRUE(posix_file_readable(path("fifo")));

  if (::geteuid() != 0) {  // root reads through any permission bits
    std::ofstream(path("locked")).close();
    fs::permissions(path("locked"), fs::perms::none);
    EXPECT_FALSE(posix_file_readable(path("locked")));
  }
}

}  // namespace
}  // namespace versewright
