// The plan file on the file systems people have and with what they give their
// files: an overlay whose inode numbers do not fit 32 bits (as containers mount
// them), run with each program, the ARM ones under QEMU too; an old plan with an
// access ACL and a user attribute, or root's trusted.* and a security label; a
// directory with a default ACL; an
// append-only directory; a full ext4 without extents, which can reserve no room;
// the root directory itself.
//
// They need root, to mount and to mark directories (CI runs the suite as root);
// run by anyone else they skip and say why. For root nothing skips: what cannot
// be set up is a failure.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "plan_file_checks.h"
#include "screen_checks.h"
#include "tests/acl_bytes.h"
#include "tests/extended_attributes.h"
#include "tests/file_flags.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

bool suite_is_root() { return ::geteuid() == 0; }

// A file system mounted at `where` for one test, detached at its end.
class mounted {
 public:
  mounted(const fs::path& where, const char* type, const std::string& options) : where_(where) {
    fs::create_directories(where_);
    if (::mount(type, where_.c_str(), type, MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      failure_ = std::string("cannot mount ") + type + " (" + options + "): " + std::strerror(errno);
    }
  }
  ~mounted() {
    if (failure_.empty()) ::umount2(where_.c_str(), MNT_DETACH);
  }
  mounted(const mounted&) = delete;
  mounted& operator=(const mounted&) = delete;

  const std::string& failure() const { return failure_; }

 private:
  fs::path where_;
  std::string failure_;
};

// The answers 1 and 1200, from a file kept apart from the directory the
// program works in.
struct answered_run {
  temp_dir answers;
  launch_options options;

  explicit answered_run(const fs::path& working_dir) {
    answers.write("answers.txt", "1\n1200\n");
    options.working_dir = working_dir;
    options.input = input_source::file;
    options.input_file = answers / "answers.txt";
  }
};

using test_support::acl_bytes;
using test_support::no_id;

using test_support::attribute_of;
using test_support::set_attribute;

// ---- 64-bit inode numbers --------------------------------------------------------

// An overlay over two tmpfs mounted at dir/merged for one test, its lower
// layer holding `old_plan` as the plan file; `options` are added to the
// overlay's own.
class overlay_with_a_plan {
 public:
  overlay_with_a_plan(const temp_dir& dir, const std::string& old_plan, const std::string& options = "")
      : lower_(dir / "lower", "tmpfs", "size=1m,mode=0755"),
        upper_(dir / "upper", "tmpfs", "size=1m,mode=0755"),
        upper_data_(dir / "upper" / "data"),
        merged_(dir / "merged") {
    failure_ = lower_.failure().empty() ? upper_.failure() : lower_.failure();
    if (!failure_.empty()) return;
    {
      std::ofstream(dir / "lower" / plan_file, std::ios::binary) << old_plan;
    }
    fs::create_directories(upper_data_);
    fs::create_directories(dir / "upper" / "work");
    overlay_.emplace(merged_, "overlay",
                     "lowerdir=" + (dir / "lower").string() + ",upperdir=" + upper_data_.string() +
                         ",workdir=" + (dir / "upper" / "work").string() + options);
    failure_ = overlay_->failure();
  }

  const std::string& failure() const { return failure_; }
  const fs::path& merged() const { return merged_; }
  // What the overlay has copied up or made.
  const fs::path& upper_layer() const { return upper_data_; }

 private:
  mounted lower_;
  mounted upper_;
  fs::path upper_data_;
  fs::path merged_;
  std::optional<mounted> overlay_;
  std::string failure_;
};

// With xino=on over two file systems, a file of the lower layer shows with its
// layer's number in the top bits of its inode number: a 32-bit lstat fails on
// it with EOVERFLOW. A program built without 64-bit file interfaces took the old
// plan for "something else" and wrote over it with no cut, leaving the old
// plan's tail behind the new one.
TEST(plan_file_systems, an_overlay_whose_inode_numbers_need_64_bits_gets_the_plan_replaced_whole) {
  if (!suite_is_root()) GTEST_SKIP() << "needs root, to mount an overlay";
  temp_dir dir;
  // Longer than the new plan's 13,603 bytes.
  const overlay_with_a_plan overlay(dir, std::string(20000, 'o'), ",xino=on");
  ASSERT_EQ(overlay.failure(), "");
  const fs::path& merged = overlay.merged();
  ASSERT_GT(status_of(merged / plan_file).st_ino, 0xffffffffu) << "the overlay gave a 32-bit inode number";

  answered_run answered(merged);
  session run(answered.options);
  const exit_status status = run.finish();

  EXPECT_TRUE(status.exited_with(0)) << status.describe() << "\n" << run.screen().dump();
  EXPECT_TRUE(same_bytes(contents(merged / plan_file), plan_for(1200)));
  EXPECT_EQ(names_in(merged), std::vector<std::string>{plan_file}) << "a temporary file was left behind";
}

// The check before the questions asks about the old plan without opening it for
// writing: such an open copies the file up from the lower layer into the
// upper one, and inotify watchers see it closed as written (IN_CLOSE_WRITE).
// A run stopped at the first question has changed nothing anywhere.
TEST(plan_file_systems, an_old_plan_on_an_overlays_lower_layer_is_not_copied_up_nor_seen_written_before_the_questions) {
  if (!suite_is_root()) GTEST_SKIP() << "needs root, to mount an overlay";
  temp_dir dir;
  const std::string old_plan = plan_for(369);
  const overlay_with_a_plan overlay(dir, old_plan);
  ASSERT_EQ(overlay.failure(), "");
  const fs::path& merged = overlay.merged();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, merged.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_ATTRIB), 0);

  launch_options options;
  options.working_dir = merged;
  session run(options);
  ASSERT_TRUE(run.wait_for_text(menu_question)) << run.screen().dump();
  EXPECT_TRUE(run.log().find(screen_texts::old_plan_warning[1])) << run.screen().dump();
  run.child().send_signal(SIGTERM);
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(SIGTERM)) << status.describe();

  EXPECT_EQ(names_in(overlay.upper_layer()), std::vector<std::string>{}) << "the old plan was copied up";
  alignas(inotify_event) char events[4096];
  const ssize_t got = ::read(watch, events, sizeof events);
  EXPECT_TRUE(got < 0 && errno == EAGAIN) << "the plan's directory saw a write, a create or a change";
  ::close(watch);
  EXPECT_TRUE(same_bytes(contents(merged / plan_file), old_plan));
}

// ---- ACLs and attributes ---------------------------------------------------------

// What a plain truncate keeps, the replace keeps: an ACL (with one the group
// bits are the mask, so a replacement that kept only the bits of -rw-rw----+
// with user:nobody:rw- would take write from nobody and give it to the group),
// the user's own attributes, root's (trusted.*, which only root sees) and a
// security module's label (security.*).
struct attribute_case {
  const char* name;
  std::vector<std::pair<const char*, std::string>> attributes;
};

void PrintTo(const attribute_case& c, std::ostream* os) { *os << c.name; }

class plan_file_attributes : public ::testing::TestWithParam<attribute_case> {};

TEST_P(plan_file_attributes, a_replaced_plan_keeps_them) {
  if (!suite_is_root()) GTEST_SKIP() << "needs root, to name another user in an ACL and to set trusted.* attributes";
  temp_dir dir;
  const fs::path plan = dir / plan_file;
  dir.write(plan_file, "an earlier plan\r\n");
  ASSERT_EQ(::chmod(plan.c_str(), 0660), 0);
  for (const auto& [attribute, value] : GetParam().attributes) ASSERT_TRUE(set_attribute(plan, attribute, value));
  const struct stat before = status_of(plan);

  answered_run answered(dir.path());
  session run(answered.options);
  const exit_status status = run.finish();

  EXPECT_TRUE(status.exited_with(0)) << status.describe() << "\n" << run.screen().dump();
  EXPECT_TRUE(same_bytes(contents(plan), plan_for(1200)));
  const struct stat after = status_of(plan);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
  for (const auto& [attribute, value] : GetParam().attributes) EXPECT_EQ(attribute_of(plan, attribute), value);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{plan_file});
}

INSTANTIATE_TEST_SUITE_P(
    each, plan_file_attributes,
    ::testing::Values(
        attribute_case{"an_access_acl_and_a_user_attribute",
                       {{"system.posix_acl_access",
                         acl_bytes({{1, 6, no_id}, {2, 6, 65534}, {4, 4, no_id}, {0x10, 6, no_id}, {0x20, 0, no_id}})},
                        {"user.origin", "printed for the study group"}}},
        attribute_case{"roots_trusted_attribute_and_a_security_label",
                       {{"trusted.checked", "by the backup tool"}, {"security.versewright_test", "a label"}}}),
    [](const ::testing::TestParamInfo<attribute_case>& param) { return std::string(param.param.name); });

// A first plan is what `touch` makes beside it: the directory's default ACL as
// its access ACL, mask rw- from the create's 0666, and no umask.
TEST(plan_file_systems, under_a_default_acl_a_first_plan_is_made_as_touch_makes_a_file) {
  if (!suite_is_root()) GTEST_SKIP() << "needs root, to name another user in a default ACL";
  temp_dir dir;
  // u:nobody:rw,g::rw,o::r
  ASSERT_TRUE(set_attribute(dir.path(), "system.posix_acl_default",
                            acl_bytes({{1, 6, no_id}, {2, 6, 65534}, {4, 6, no_id}, {0x10, 6, no_id}, {0x20, 4, no_id}})));

  answered_run answered(dir.path());
  session run(answered.options);
  const exit_status status = run.finish();
  const int touched = ::open((dir / "touched").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(touched, 0);
  ::close(touched);

  EXPECT_TRUE(status.exited_with(0)) << status.describe() << "\n" << run.screen().dump();
  const fs::path plan = dir / plan_file;
  EXPECT_TRUE(same_bytes(contents(plan), plan_for(1200)));
  EXPECT_NE(attribute_of(plan, "system.posix_acl_access"), "(none)");
  EXPECT_EQ(attribute_of(plan, "system.posix_acl_access"), attribute_of(dir / "touched", "system.posix_acl_access"));
  EXPECT_EQ(status_of(plan).st_mode & 07777, status_of(dir / "touched").st_mode & 07777);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{plan_file, "touched"}));
}

// ---- An append-only directory ----------------------------------------------------

// chattr +a on a directory, taken off again at the end so it can be removed.
class append_only {
 public:
  explicit append_only(const fs::path& dir) : dir_(dir) { set_ = change(true); }
  ~append_only() {
    if (set_) change(false);
  }
  append_only(const append_only&) = delete;
  append_only& operator=(const append_only&) = delete;

  bool set() const { return set_; }

 private:
  bool change(bool on) const { return test_support::set_file_flag(dir_.string(), FS_APPEND_FL, on); }

  fs::path dir_;
  bool set_ = false;
};

// There a temporary file can be made but never renamed or removed again: the
// plan is written in place from the start, and nothing else is left.
TEST(plan_file_systems, an_append_only_directory_gets_the_plan_and_no_temporary_file) {
  if (!suite_is_root()) GTEST_SKIP() << "needs root, to mark a directory append-only";
  temp_dir dir;
  fs::path where = dir.path();
  // The test's own directory where its file system keeps the flag (ext4, XFS,
  // btrfs, tmpfs since Linux 6.0), else a tmpfs mounted inside it.
  std::optional<mounted> own_disk;
  std::optional<append_only> flag;
  flag.emplace(where);
  if (!flag->set()) {
    flag.reset();
    where = dir / "disk";
    own_disk.emplace(where, "tmpfs", "size=1m,mode=0755");
    ASSERT_EQ(own_disk->failure(), "");
    flag.emplace(where);
  }
  ASSERT_TRUE(flag->set()) << "no file system here keeps a directory append-only: " << std::strerror(errno);

  answered_run answered(where);
  session run(answered.options);
  const exit_status status = run.finish();

  EXPECT_TRUE(status.exited_with(0)) << status.describe() << "\n" << run.screen().dump();
  EXPECT_TRUE(run.screen().contains(closing_line)) << run.screen().dump();
  EXPECT_TRUE(same_bytes(contents(where / plan_file), plan_for(1200)));
  EXPECT_EQ(names_in(where), std::vector<std::string>{plan_file}) << "a temporary file was left behind";
}

// ---- A disk that can reserve no room -----------------------------------------------

// Runs a tool of the system (mkfs.ext4, mount) with its output left out: its exit
// status, or -1 when it could not be started.
int run_tool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), ::environ);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A 2 MB ext4 image without extents (as ext3 made them, and ext4 still can),
// mounted through a loop device at `where` for one test. Files there are mapped
// block by block, and fallocate refuses them (EOPNOTSUPP): nothing can be
// reserved before a write.
class ext4_without_extents {
 public:
  ext4_without_extents(const fs::path& image, const fs::path& where) : where_(where) {
    fs::create_directories(where_);
    { std::ofstream(image, std::ios::binary); }
    fs::resize_file(image, 2 << 20);
    // 1 KB blocks and no blocks kept for root, so root fills it as anyone would.
    if (run_tool({"mkfs.ext4", "-q", "-F", "-O", "^extents,^64bit,^has_journal", "-m", "0", "-b", "1024",
                  image.string()}) != 0) {
      failure_ = "mkfs.ext4 cannot make an ext4 without extents (apt-get install e2fsprogs)";
      return;
    }
    if (run_tool({"mount", "-o", "loop,nosuid,nodev", image.string(), where_.string()}) != 0) {
      failure_ = "cannot mount an ext4 image through a loop device";
      return;
    }
    mounted_ = true;
  }
  ~ext4_without_extents() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  ext4_without_extents(const ext4_without_extents&) = delete;
  ext4_without_extents& operator=(const ext4_without_extents&) = delete;

  const std::string& failure() const { return failure_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string failure_;
};

// Writes `name` until the disk takes no more: the error that stopped it.
int fill_up(const fs::path& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const std::string block(4096, 'f');
  int error = 0;
  while (error == 0) {
    if (::write(fd, block.data(), block.size()) < 0) error = errno;
  }
  ::fsync(fd);
  ::close(fd);
  return error;
}

struct unreserved_case {
  const char* name;
  bool second_name;  // the plan has another name, so it is written in place from the start
};

void PrintTo(const unreserved_case& c, std::ostream* os) { *os << c.name; }

class plan_file_unreserved : public ::testing::TestWithParam<unreserved_case> {};

// With no reserve, a write in place that runs out of room over the old plan
// would leave neither plan: the part past the old end goes first, and the
// file is cut back to its old length when it does not fit.
TEST_P(plan_file_unreserved, a_full_ext4_without_extents_keeps_the_old_plan_byte_for_byte) {
  const unreserved_case& c = GetParam();
  if (!suite_is_root()) GTEST_SKIP() << "needs root, to mount a disk image";
  temp_dir dir;
  const fs::path disk = dir / "disk";
  const ext4_without_extents mounted(dir / "ext4.img", disk);
  ASSERT_EQ(mounted.failure(), "");
  const std::string old_plan = "an earlier plan\r\n";
  {
    std::ofstream(disk / plan_file, std::ios::binary) << old_plan;
  }
  if (c.second_name) fs::create_hard_link(disk / plan_file, disk / "kept.txt");
  const int probe = ::open((disk / plan_file).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  const int reserved = ::fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 16384) == 0 ? 0 : errno;
  ::close(probe);
  ASSERT_EQ(reserved, EOPNOTSUPP) << "this ext4 reserves room: the case would show nothing";
  ASSERT_EQ(fill_up(disk / "filler"), ENOSPC);

  answered_run answered(disk);
  session run(answered.options);
  const exit_status status = run.finish();

  EXPECT_TRUE(status.exited_with(101)) << status.describe() << "\n" << run.screen().dump();
  // Full past the old end: cut back, and said so.
  EXPECT_TRUE(shows_report(run.screen(),
                           "Runtime error 101: cannot write Reading_Schedule.txt: No space left on device; "
                           "Reading_Schedule.txt still holds the old plan"));
  EXPECT_TRUE(same_bytes(contents(disk / plan_file), old_plan));
  std::vector<std::string> expected{plan_file, "filler", "lost+found"};
  if (c.second_name) expected.push_back("kept.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(disk), expected) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    on_a_small_image, plan_file_unreserved,
    ::testing::Values(unreserved_case{"with_a_second_name", true}, unreserved_case{"replaced_then_in_place", false}),
    [](const ::testing::TestParamInfo<unreserved_case>& param) { return std::string(param.param.name); });

// ---- The root directory ------------------------------------------------------------

// `from` bound read-only at `to`, so nothing through it can change the machine.
::testing::AssertionResult bound_read_only(const fs::path& from, const fs::path& to) {
  if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
      ::mount(nullptr, to.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return ::testing::AssertionFailure() << "cannot bind " << from << " at " << to << ": " << std::strerror(errno);
  }
  return ::testing::AssertionSuccess();
}

// The program run from "/", its plan's directory the root itself: the name's
// directory, the temporary file's and the one synced after the rename are all
// "/". The root is a tmpfs of the test's own, in a mount namespace of its
// own, holding the system's libraries, /dev, /proc and the program bound
// read-only; the program runs chrooted there.
TEST(plan_file_systems, a_plan_in_the_root_directory_is_replaced_there) {
  if (!suite_is_root()) GTEST_SKIP() << "needs root, for a mount namespace and a chroot";
  // This test's process alone (CTest runs each case in a process of its own).
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  temp_dir dir;
  const fs::path root = dir / "root";
  const mounted own_root(root, "tmpfs", "size=1m,mode=0755");
  ASSERT_EQ(own_root.failure(), "");
  std::vector<std::string> expected{plan_file, "versewright"};
  // /proc for the sanitizers' leak check, which reads the program's threads there.
  for (const char* name : {"usr", "dev", "proc", "bin", "lib", "lib32", "lib64"}) {
    const fs::path real = fs::path("/") / name;
    std::error_code missing;
    const fs::file_status status = fs::symlink_status(real, missing);
    if (missing || !fs::exists(status)) continue;
    if (fs::is_symlink(status)) {
      fs::create_symlink(fs::read_symlink(real), root / name);
    } else {
      fs::create_directory(root / name);
      ASSERT_TRUE(bound_read_only(real, root / name));
    }
    expected.emplace_back(name);
  }
  std::sort(expected.begin(), expected.end());
  {
    std::ofstream(root / "versewright");
  }
  ASSERT_TRUE(bound_read_only(program_path(), root / "versewright"));
  const std::string old_plan = plan_for(369);
  {
    std::ofstream(root / plan_file, std::ios::binary) << old_plan;
  }
  const ino_t before = status_of(root / plan_file).st_ino;

  launch_options options;
  options.root = root;
  options.working_dir = "/";
  session run(options, "/versewright");
  ASSERT_TRUE(run.answer_prompt(1, "1")) << run.screen().dump();
  ASSERT_TRUE(run.answer_prompt(2, "1200")) << run.screen().dump();
  const exit_status status = run.finish();

  EXPECT_TRUE(status.exited_with(0)) << status.describe() << "\n" << run.screen().dump();
  EXPECT_TRUE(same_bytes(contents(root / plan_file), plan_for(1200)));
  EXPECT_NE(status_of(root / plan_file).st_ino, before) << "written in place, not replaced";
  EXPECT_EQ(names_in(root), expected) << "a temporary file was left behind";
}

}  // namespace
}  // namespace e2e
