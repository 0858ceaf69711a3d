#include "console/posix/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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
