#include "console/posix/file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include "console/posix/leftover_file.h"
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

TEST_F(file_ops, a_new_plan_gets_the_mode_a_plain_create_would_give_and_the_umask_stays) {
  // The umask can only be read by setting it: the program must put it back, or
  // every file it made afterwards would be world-writable.
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{077, 0600}, std::pair<mode_t, mode_t>{022, 0644}}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    const std::string name = path("Reading_Schedule.txt");
    fs::remove(name);
    const mode_t old_mask = ::umask(mask);
    posix_write_file(name, "plan");
    const mode_t mask_after = ::umask(old_mask);
    EXPECT_EQ(mask_after, mask);
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

TEST_F(file_ops, a_link_the_user_made_stays_and_its_target_gets_the_plan) {
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(path("elsewhere.txt")) << "old";
  fs::create_symlink(path("elsewhere.txt"), name);
  posix_write_file(name, "new plan");
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_EQ(contents(path("elsewhere.txt")), "new plan");

  // A second name for the same file keeps seeing it, cut to the new plan's length.
  fs::remove(name);
  std::ofstream(path("original.txt")) << std::string(5000, 'o');
  fs::create_hard_link(path("original.txt"), name);
  posix_write_file(name, "plan two");
  EXPECT_EQ(contents(path("original.txt")), "plan two");
  EXPECT_EQ(others(dir_, {"Reading_Schedule.txt", "elsewhere.txt", "original.txt"}), std::vector<std::string>{});
}

#ifdef __linux__
// chattr +i and +a: only root may set them, and not every file system keeps them.
// Returns false when this one cannot.
bool set_attribute_flag(const std::string& name, int flag, bool on) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A rename would go through both: only the directory's permission counts for it.
// The open for writing refuses both, and that is the answer asked for.
TEST_F(file_ops, an_immutable_or_append_only_plan_is_refused_as_its_create_was) {
  const std::string name = path("Reading_Schedule.txt");
  for (const auto& [flag, what] : {std::pair{FS_IMMUTABLE_FL, "immutable"}, std::pair{FS_APPEND_FL, "append-only"}}) {
    SCOPED_TRACE(what);
    std::ofstream(name) << "old";
    if (!set_attribute_flag(name, flag, true)) GTEST_SKIP() << "cannot mark a file " << what << " here (needs root)";
    try {
      posix_write_file(name, "new plan");
      ADD_FAILURE() << "no stop";
    } catch (const program_stop& stop) {
      EXPECT_EQ(stop.status(), EPERM);
      EXPECT_EQ(std::string(stop.what()), "Runtime error 1: cannot create " + name + ": Operation not permitted");
    }
    ASSERT_TRUE(set_attribute_flag(name, flag, false));
    EXPECT_EQ(contents(name), "old");
    EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});
  }
}
#endif

// A directory that takes no new file, for anyone: read-only for an ordinary
// user, immutable for root, whom permission bits do not stop. Returns false when
// this file system cannot mark it so.
bool refuse_new_files(const fs::path& dir, bool refuse) {
  if (::geteuid() != 0) {
    fs::permissions(dir, refuse ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
    return true;
  }
#ifdef __linux__
  return set_attribute_flag(dir.string(), FS_IMMUTABLE_FL, refuse);
#else
  return false;
#endif
}

TEST_F(file_ops, a_directory_that_takes_no_new_file_gets_the_plan_written_in_place) {
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(name) << std::string(5000, 'o');
  struct stat before {};
  ASSERT_EQ(::stat(name.c_str(), &before), 0);
  if (!refuse_new_files(dir_, true)) GTEST_SKIP() << "cannot keep new files out of a directory here";
  EXPECT_NO_THROW(posix_write_file(name, "new plan"));
  ASSERT_TRUE(refuse_new_files(dir_, false));
  struct stat after {};
  ASSERT_EQ(::stat(name.c_str(), &after), 0);
  EXPECT_EQ(contents(name), "new plan");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});
}

// What each step's failures mean: only "this user may not do that here" leaves
// the plan to be written in place; a failure of the system stops the program,
// where writing in place could only meet it again or lose the old plan.
struct refusal_case {
  const char* name;
  plan_file_ops::step at;
  int error;
  bool in_place;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class refusals : public testing::TestWithParam<refusal_case> {};

TEST_P(refusals, send_the_plan_in_place_or_stop_the_program) {
  const refusal_case& c = GetParam();
  const posix_plan_file_ops ops;
  EXPECT_EQ(ops.refused(c.at, c.error), c.in_place);
}

using step = plan_file_ops::step;

INSTANTIATE_TEST_SUITE_P(
    each, refusals,
    testing::Values(
        refusal_case{"a_directory_closed_to_this_user", step::create_temporary, EACCES, true},
        refusal_case{"an_immutable_directory", step::create_temporary, EPERM, true},
        refusal_case{"a_full_disk_at_the_create", step::create_temporary, ENOSPC, false},
        refusal_case{"a_quota_at_the_create", step::create_temporary, EDQUOT, false},
        refusal_case{"a_read_only_file_system", step::create_temporary, EROFS, false},
        refusal_case{"no_descriptor_left", step::create_temporary, EMFILE, false},
        refusal_case{"an_owner_this_user_may_not_give", step::take_over, EPERM, true},
        refusal_case{"an_owner_this_namespace_cannot_name", step::take_over, EINVAL, true},
        refusal_case{"a_device_error_at_the_take_over", step::take_over, EIO, false},
        refusal_case{"a_sticky_directory", step::rename, EPERM, true},
        refusal_case{"a_directory_closed_at_the_rename", step::rename, EACCES, true},
        refusal_case{"a_plan_in_use_as_a_mount_point", step::rename, EBUSY, false},
        refusal_case{"a_device_error_at_the_rename", step::rename, EIO, false},
        refusal_case{"a_full_disk_at_the_rename", step::rename, ENOSPC, false}),
    [](const testing::TestParamInfo<refusal_case>& param) { return std::string(param.param.name); });

TEST_F(file_ops, the_temporary_file_is_noted_for_the_signal_handler_until_it_is_renamed_or_removed) {
  const std::string name = path("Reading_Schedule.txt");
  const plan_file_ops::existing none{};
  {
    posix_plan_file_ops ops;
    std::string temporary;
    ASSERT_EQ(ops.create_temporary(name, temporary), 0);
    ASSERT_TRUE(fs::exists(temporary));
    remove_leftover();  // what the fatal-signal handler does
    EXPECT_FALSE(fs::exists(temporary));
    ops.close();
  }
  {
    // Once renamed, the name is the plan's: the handler must leave it.
    posix_plan_file_ops ops;
    std::string temporary;
    ASSERT_EQ(ops.create_temporary(name, temporary), 0);
    ASSERT_EQ(ops.take_over(none), 0);
    ASSERT_EQ(ops.write("plan"), 0);
    ASSERT_EQ(ops.close(), 0);
    ASSERT_EQ(ops.rename(temporary, name), 0);
    remove_leftover();
    EXPECT_EQ(contents(name), "plan");
  }
  {
    // Removed after a failure, it is forgotten: a file of that name made later
    // by someone else stays.
    posix_plan_file_ops ops;
    std::string temporary;
    ASSERT_EQ(ops.create_temporary(name, temporary), 0);
    ops.close();
    ops.remove(temporary);
    std::ofstream(temporary) << "someone else's";
    remove_leftover();
    EXPECT_EQ(contents(temporary), "someone else's");
  }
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
