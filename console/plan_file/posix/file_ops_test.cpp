#include "console/plan_file/posix/file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <linux/fs.h>

#include "console/plan_file/posix/leftover_file.h"
#include "console/stop.h"
#include "tests/acl_bytes.h"
#include "tests/extended_attributes.h"
#include "tests/file_flags.h"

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

// The status a write of the plan ends with: 0, or its stop's.
int write_status(const std::string& plan, std::string_view text) {
  try {
    posix_write_file(plan, text);
    return 0;
  } catch (const program_stop& stop) {
    return stop.status();
  }
}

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

// Under umask 0 a temporary file made 0666 could be opened for writing by
// anyone before it took the old plan's 0600, and that descriptor would write
// the plan after the rename. A first plan is made as a plain create makes it.
TEST_F(file_ops, a_replacements_temporary_file_is_no_one_elses_before_it_has_the_old_plans_permissions) {
  const std::string name = path("Reading_Schedule.txt");
  const auto mode_of_temporary = [&name](bool old_plan) -> mode_t {
    fs::remove(name);
    if (old_plan) {
      std::ofstream(name) << "old";
      if (::chmod(name.c_str(), 0600) != 0) return 07777;
    }
    posix_plan_file_ops ops;
    const plan_file_ops::existing old = ops.look(name);
    if (old.keep.has_value() != old_plan) return 07777;
    std::string temporary;
    if (ops.create_temporary(name, old, temporary) != 0) return 07777;
    struct stat info {};
    const bool got = ::stat(temporary.c_str(), &info) == 0;
    ops.close();
    ops.remove(temporary);
    return got ? info.st_mode & 07777 : 07777;
  };
  const mode_t old_mask = ::umask(0);
  const mode_t replacing = mode_of_temporary(true);
  const mode_t first = mode_of_temporary(false);
  ::umask(old_mask);
  EXPECT_EQ(replacing, 0600u);
  EXPECT_EQ(first, 0666u);
  EXPECT_EQ(others(dir_, {}), std::vector<std::string>{});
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

using test_support::set_file_flag;

// A rename would go through both: only the directory's permission counts for it.
// The open for writing refuses both, and that is the answer asked for.
TEST_F(file_ops, an_immutable_or_append_only_plan_is_refused_as_its_create_was) {
  const std::string name = path("Reading_Schedule.txt");
  for (const auto& [flag, what] : {std::pair{FS_IMMUTABLE_FL, "immutable"}, std::pair{FS_APPEND_FL, "append-only"}}) {
    SCOPED_TRACE(what);
    std::ofstream(name) << "old";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mark a file " << what;
    // For root a file system that keeps no such flag fails here: a skip would
    // prove nothing.
    ASSERT_TRUE(set_file_flag(name, flag, true)) << "this file system keeps no " << what << " flag";
    try {
      posix_write_file(name, "new plan");
      ADD_FAILURE() << "no stop";
    } catch (const program_stop& stop) {
      EXPECT_EQ(stop.status(), EPERM);
      EXPECT_EQ(std::string(stop.what()), "Runtime error 1: cannot create " + name + ": Operation not permitted");
    }
    ASSERT_TRUE(set_file_flag(name, flag, false));
    EXPECT_EQ(contents(name), "old");
    EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});
  }
}

// The check before the questions: the refusal each thing's open is sure to
// meet, asked without opening anything for writing. Such an open would show
// as a write to an inotify watcher (IN_CLOSE_WRITE), copy the file up from an
// overlay's lower layer and break leases; for a FIFO it would reach the reader.
TEST_F(file_ops, the_check_says_what_the_open_would_and_opens_nothing_for_writing) {
  struct check_case {
    const char* name;
    int expected;
  };
  const bool root = ::geteuid() == 0;
  std::ofstream(path("writable")) << "old";
  std::ofstream(path("read_only")) << "old";
  ASSERT_EQ(::chmod(path("read_only").c_str(), 0444), 0);
  fs::create_hard_link(path("read_only"), path("read_only_too"));
  fs::create_directory(path("folder"));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::vector<check_case> cases = {
      {"writable", 0},
      {"missing", 0},
      // Root writes through the permission bits, as its open would.
      {"read_only", root ? 0 : EACCES},
      {"read_only_too", root ? 0 : EACCES},
      {"folder", EISDIR},
      {"fifo", 0},
  };
  if (root) {
    // For root a file system that keeps no such flag fails here: a skip would
    // prove nothing.
    std::ofstream(path("append_only")) << "old";
    std::ofstream(path("immutable")) << "old";
    ASSERT_TRUE(set_file_flag(path("append_only"), FS_APPEND_FL, true)) << "this file system keeps no append-only flag";
    ASSERT_TRUE(set_file_flag(path("immutable"), FS_IMMUTABLE_FL, true)) << "this file system keeps no immutable flag";
    cases.push_back({"append_only", EPERM});
    cases.push_back({"immutable", EPERM});
  }
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE), 0);

  posix_plan_file_ops ops;
  for (const check_case& c : cases) EXPECT_EQ(ops.write_refusal(path(c.name)), c.expected) << c.name;

  alignas(inotify_event) char events[4096];
  const ssize_t got = ::read(watch, events, sizeof events);
  EXPECT_TRUE(got < 0 && errno == EAGAIN) << "the check wrote, created or closed a file it had open for writing";
  ::close(watch);
  if (root) {
    ASSERT_TRUE(set_file_flag(path("append_only"), FS_APPEND_FL, false));
    ASSERT_TRUE(set_file_flag(path("immutable"), FS_IMMUTABLE_FL, false));
  }
}

// A directory that takes no new file, for anyone: read-only for an ordinary
// user, immutable for root, whom permission bits do not stop. Returns false when
// this file system cannot mark it so.
bool refuse_new_files(const fs::path& dir, bool refuse) {
  if (::geteuid() != 0) {
    fs::permissions(dir, refuse ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
    return true;
  }
  return set_file_flag(dir.string(), FS_IMMUTABLE_FL, refuse);
}

TEST_F(file_ops, a_directory_that_takes_no_new_file_gets_the_plan_written_in_place) {
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(name) << std::string(5000, 'o');
  struct stat before {};
  ASSERT_EQ(::stat(name.c_str(), &before), 0);
  ASSERT_TRUE(refuse_new_files(dir_, true)) << "this file system keeps no immutable flag";
  EXPECT_NO_THROW(posix_write_file(name, "new plan"));
  ASSERT_TRUE(refuse_new_files(dir_, false));
  struct stat after {};
  ASSERT_EQ(::stat(name.c_str(), &after), 0);
  EXPECT_EQ(contents(name), "new plan");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});
}

// Opened as the create-or-truncate opened it, so the kernel applies what it
// applies to that open (fs.protected_regular needs O_CREAT), but never cut
// before the new text is on its way.
TEST(in_place_open_flags, are_those_of_a_create_that_cuts_nothing) {
  EXPECT_EQ(in_place_open_flags & O_ACCMODE, O_WRONLY);
  EXPECT_NE(in_place_open_flags & O_CREAT, 0);
  EXPECT_EQ(in_place_open_flags & (O_TRUNC | O_EXCL | O_APPEND), 0);
}

TEST_F(file_ops, the_temporary_file_is_noted_for_the_signal_handler_until_it_is_renamed_or_removed) {
  const std::string name = path("Reading_Schedule.txt");
  const plan_file_ops::existing none{};
  {
    posix_plan_file_ops ops;
    std::string temporary;
    ASSERT_EQ(ops.create_temporary(name, none, temporary), 0);
    ASSERT_TRUE(fs::exists(temporary));
    remove_leftover();  // what the fatal-signal handler does
    EXPECT_FALSE(fs::exists(temporary));
    ops.close();
  }
  {
    // Once renamed, the name is the plan's: the handler must leave it.
    posix_plan_file_ops ops;
    std::string temporary;
    ASSERT_EQ(ops.create_temporary(name, none, temporary), 0);
    ASSERT_EQ(ops.take_over(none), 0);
    ASSERT_EQ(ops.write("plan", 0), 0);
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
    ASSERT_EQ(ops.create_temporary(name, none, temporary), 0);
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

// ---- ACLs, attributes, directories whose names stay --------------------------

bool is_root() { return ::geteuid() == 0; }

using test_support::acl_bytes;
using test_support::no_id;

// u:nobody:rw on a file the group may only read: with an ACL the group bits
// are the mask, so a copy that kept only the bits would give the group write.
const std::string nobody_may_write =
    acl_bytes({{1, 6, no_id}, {2, 6, 65534}, {4, 4, no_id}, {0x10, 6, no_id}, {0x20, 0, no_id}});

using test_support::attribute_of;
using test_support::set_attribute;

mode_t mode_of(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

ino_t inode_of(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(file_ops, a_replaced_plan_keeps_its_access_acl_and_user_attributes) {
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(name) << "old";
  ASSERT_EQ(::chmod(name.c_str(), 0660), 0);
  ASSERT_TRUE(set_attribute(name, "system.posix_acl_access", nobody_may_write));
  ASSERT_TRUE(set_attribute(name, "user.origin", "printed at home"));
  const mode_t mode = mode_of(name);
  const ino_t before = inode_of(name);

  posix_write_file(name, "new plan");

  EXPECT_NE(inode_of(name), before) << "written in place, not replaced";
  EXPECT_EQ(contents(name), "new plan");
  EXPECT_EQ(attribute_of(name, "system.posix_acl_access"), nobody_may_write);
  EXPECT_EQ(attribute_of(name, "user.origin"), "printed at home");
  EXPECT_EQ(mode_of(name), mode);
  EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});
}

// A plain truncate keeps every attribute, those only root's tools set
// (trusted.*) and the security modules' labels (security.*) too: a replace
// carries them over, and where the temporary file may not be given one (an
// ordinary user may not set a security.* label), the plan is written in place.
TEST_F(file_ops, a_replaced_plan_keeps_roots_trusted_and_security_attributes) {
  if (!is_root()) GTEST_SKIP() << "needs root, to give a file trusted.* and security.* attributes";
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(name) << "old";
  ASSERT_TRUE(set_attribute(name, "trusted.checked", "by the backup tool"));
  ASSERT_TRUE(set_attribute(name, "security.versewright_test", "label"));
  ASSERT_TRUE(set_attribute(name, "user.origin", "printed at home"));
  const ino_t before = inode_of(name);

  posix_write_file(name, "new plan");

  EXPECT_NE(inode_of(name), before) << "written in place, not replaced";
  EXPECT_EQ(contents(name), "new plan");
  EXPECT_EQ(attribute_of(name, "trusted.checked"), "by the backup tool");
  EXPECT_EQ(attribute_of(name, "security.versewright_test"), "label");
  EXPECT_EQ(attribute_of(name, "user.origin"), "printed at home");
  EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});
}

// A plain open(O_CREAT, 0666) in a directory with a default ACL takes that ACL,
// mask included, and no umask; the plan must come out the same, and a plan
// that had no ACL must not gain the directory's.
TEST_F(file_ops, under_a_default_acl_a_first_plan_is_what_a_plain_create_makes_and_an_old_one_keeps_its_own) {
  const std::string default_acl =
      acl_bytes({{1, 6, no_id}, {2, 6, 65534}, {4, 6, no_id}, {0x10, 6, no_id}, {0x20, 4, no_id}});
  ASSERT_TRUE(set_attribute(dir_.string(), "system.posix_acl_default", default_acl));
  const mode_t old_mask = ::umask(022);
  const std::string plan = path("Reading_Schedule.txt");
  posix_write_file(plan, "first plan");
  const int fd = ::open(path("touched").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ::umask(old_mask);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(attribute_of(plan, "system.posix_acl_access"), attribute_of(path("touched"), "system.posix_acl_access"));
  EXPECT_NE(attribute_of(plan, "system.posix_acl_access"), "(none)");
  EXPECT_EQ(mode_of(plan), mode_of(path("touched")));

  // An old plan of plain permission bits stays so.
  ASSERT_EQ(::removexattr(plan.c_str(), "system.posix_acl_access"), 0);
  ASSERT_EQ(::chmod(plan.c_str(), 0640), 0);
  posix_write_file(plan, "second plan");
  EXPECT_EQ(contents(plan), "second plan");
  EXPECT_EQ(attribute_of(plan, "system.posix_acl_access"), "(none)");
  EXPECT_EQ(mode_of(plan), 0640u);
}

// Runs `check` in a child as the ordinary user nobody (65534) and returns what
// it returns, or -1 when the child could not become nobody.
template <typename Check>
int as_nobody(Check check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(255);
    }
    ::_exit(check());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// The check before the questions says no only where a create is sure to fail:
// root's override and an ACL that lets a user in count, as they do for the
// create itself.
TEST_F(file_ops, a_directory_refuses_a_first_plan_only_where_a_create_there_would_fail) {
  const std::string plan = path("Reading_Schedule.txt");
  posix_plan_file_ops ops;
  EXPECT_EQ(ops.create_refusal(plan), 0);
  if (!is_root()) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(ops.create_refusal(plan), EACCES);
    return;
  }
  // Root: the permission bits do not stop it, an immutable directory does.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(ops.create_refusal(plan), 0);
  ASSERT_TRUE(set_file_flag(dir_.string(), FS_IMMUTABLE_FL, true)) << "this file system keeps no immutable flag";
  EXPECT_EQ(ops.create_refusal(plan), EPERM);
  ASSERT_TRUE(set_file_flag(dir_.string(), FS_IMMUTABLE_FL, false));
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const auto refused_to_nobody = [&plan] {
    posix_plan_file_ops nobodys;
    return nobodys.create_refusal(plan);
  };
  EXPECT_EQ(as_nobody(refused_to_nobody), EACCES);
  ASSERT_TRUE(set_attribute(dir_.string(), "system.posix_acl_access",
                            acl_bytes({{1, 7, no_id}, {2, 7, 65534}, {4, 5, no_id}, {0x10, 7, no_id}, {0x20, 5, no_id}})));
  EXPECT_EQ(as_nobody(refused_to_nobody), 0) << "the ACL lets nobody create files here";
  // And the write as nobody indeed succeeds there.
  EXPECT_EQ(as_nobody([&plan] { return write_status(plan, "nobody's plan"); }),
            0);
  EXPECT_EQ(contents(plan), "nobody's plan");
}

// An attribute a replacement could not carry keeps the plan where it is,
// written in place: a user attribute of a file the user nobody may write but
// not read (look() cannot read it), or a security label, which nobody is not
// permitted to set (take_over fails).
TEST_F(file_ops, an_attribute_the_replacement_could_not_carry_leaves_the_plan_to_be_written_in_place) {
  if (!is_root()) GTEST_SKIP() << "needs root, to label a file and to try it as another user";
  struct carried_case {
    const char* attribute;
    mode_t mode;
    plan_file_ops::kind seen;  // by look(), as nobody
  };
  const carried_case cases[] = {
      {"user.origin", 0200, plan_file_ops::kind::something_else},
      {"security.versewright_test", 0644, plan_file_ops::kind::sole_regular},
  };
  const std::string plan = path("Reading_Schedule.txt");
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  for (const carried_case& c : cases) {
    SCOPED_TRACE(c.attribute);
    fs::remove(plan);
    std::ofstream(plan) << std::string(5000, 'o');
    ASSERT_TRUE(set_attribute(plan, c.attribute, "kept"));
    ASSERT_EQ(::chown(plan.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(plan.c_str(), c.mode), 0);
    const ino_t before = inode_of(plan);
    EXPECT_EQ(as_nobody([&plan] {
                posix_plan_file_ops ops;
                return static_cast<int>(ops.look(plan).what);
              }),
              static_cast<int>(c.seen));
    EXPECT_EQ(as_nobody([&plan] { return write_status(plan, "new plan"); }), 0);
    EXPECT_EQ(inode_of(plan), before) << "replaced, and the attribute lost";
    EXPECT_EQ(contents(plan), "new plan");
    EXPECT_EQ(attribute_of(plan, c.attribute), "kept");
    EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});
  }
}

TEST_F(file_ops, an_append_only_directory_gets_the_plan_in_place_and_a_temporary_file_there_would_stay) {
  if (!is_root()) GTEST_SKIP() << "needs root, to mark a directory append-only";
  const std::string plan = path("Reading_Schedule.txt");
  std::ofstream(plan) << std::string(5000, 'o');
  const ino_t before = inode_of(plan);
  ASSERT_TRUE(set_file_flag(dir_.string(), FS_APPEND_FL, true)) << "this file system keeps no append-only flag";
  EXPECT_TRUE(posix_plan_file_ops().look(plan).names_fixed);
  EXPECT_NO_THROW(posix_write_file(plan, "new plan"));
  EXPECT_EQ(inode_of(plan), before);
  EXPECT_EQ(contents(plan), "new plan");
  EXPECT_EQ(others(dir_, {"Reading_Schedule.txt"}), std::vector<std::string>{});

  // What the rule avoids: a temporary file made there could never go again.
  posix_plan_file_ops ops;
  std::string temporary;
  ASSERT_EQ(ops.create_temporary(plan, {}, temporary), 0);
  ops.close();
  EXPECT_EQ(ops.remove(temporary), EPERM);
  ASSERT_TRUE(set_file_flag(dir_.string(), FS_APPEND_FL, false));
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_FALSE(posix_plan_file_ops().look(plan).names_fixed);
  EXPECT_EQ(ops.remove(temporary), 0);
  EXPECT_EQ(ops.remove(temporary), 0) << "a file already gone is removed";
}

// Held for an ordinary file, which has a cut to wait for; a device may take its
// time, and the user must be able to end the program there.
TEST_F(file_ops, signals_are_held_in_place_only_for_a_file_with_a_cut) {
  static volatile std::sig_atomic_t arrived = 0;
  struct sigaction action {};
  action.sa_handler = [](int) { arrived = 1; };
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  const std::string plan = path("Reading_Schedule.txt");
  posix_plan_file_ops ops;
  std::optional<std::uint64_t> length;
  ASSERT_EQ(ops.open_in_place(plan, length), 0);
  EXPECT_EQ(length, std::optional<std::uint64_t>(0));
  ops.hold_signals();
  ::raise(SIGUSR1);
  EXPECT_EQ(arrived, 0) << "delivered while held";
  ops.release_signals();
  EXPECT_EQ(arrived, 1) << "lost instead of delivered at the release";
  ops.close();

  arrived = 0;
  posix_plan_file_ops device;
  ASSERT_EQ(device.open_in_place("/dev/null", length), 0);
  EXPECT_FALSE(length.has_value()) << "a device has no length";
  device.hold_signals();
  ::raise(SIGUSR1);
  EXPECT_EQ(arrived, 1) << "held for a device";
  device.release_signals();
  device.close();
  ::sigaction(SIGUSR1, &previous, nullptr);
}

// The in-place open reads the old bytes where this user may (to put them back
// should the write fail), and what it opens again after a failed close is that
// very file, never another one put under its name meanwhile.
TEST_F(file_ops, the_in_place_open_keeps_what_it_may_read_and_opens_only_the_same_file_again) {
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(name) << "old plan";
  posix_plan_file_ops ops;
  std::optional<std::uint64_t> length;
  ASSERT_EQ(ops.open_in_place(name, length), 0);
  EXPECT_EQ(length, std::optional<std::uint64_t>(8));
  std::string kept;
  EXPECT_EQ(ops.read(8, kept), 0);
  EXPECT_EQ(kept, "old plan");
  EXPECT_EQ(ops.read(9, kept), EIO) << "a file shorter than its length read as whole";
  EXPECT_EQ(ops.close(), 0);
  ASSERT_EQ(ops.reopen_in_place(), 0);
  EXPECT_EQ(ops.write("new", 0), 0);
  EXPECT_EQ(ops.close(), 0);
  EXPECT_EQ(contents(name), "new plan");
  // The old file kept under another name, so the new one cannot reuse its
  // inode number.
  fs::rename(name, path("moved.txt"));
  std::ofstream(name) << "someone else's";
  EXPECT_EQ(ops.reopen_in_place(), ESTALE);
  EXPECT_EQ(contents(name), "someone else's");
}

// A plain create-or-truncate needs only write access, and so does the write in
// place: a plan this user may write but not read is opened for writing alone,
// and its old bytes are not to be had.
TEST_F(file_ops, a_plan_this_user_may_write_but_not_read_is_opened_for_writing_alone) {
  const std::string name = path("Reading_Schedule.txt");
  std::ofstream(name) << "old plan";
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  if (is_root()) {
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(name.c_str(), 0200), 0);
  const auto opened_for_writing_alone = [&name] {
    posix_plan_file_ops ops;
    std::optional<std::uint64_t> length;
    if (ops.open_in_place(name, length) != 0 || length != std::optional<std::uint64_t>(8)) return 1;
    std::string kept;
    if (ops.read(8, kept) != EBADF) return 2;
    if (ops.write("new", 0) != 0 || ops.close() != 0) return 3;
    return 0;
  };
  EXPECT_EQ(is_root() ? as_nobody(opened_for_writing_alone) : opened_for_writing_alone(), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
  EXPECT_EQ(contents(name), "new plan");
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
