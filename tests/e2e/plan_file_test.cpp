// The plan file in the real world: a FIFO in its place, failures with output
// redirected, and the plan's promises kept for every user and on every path: a
// read-only plan, another user's plan, root over a user's plan, a shared sticky
// directory, a directory that takes no new file, a full disk, a file-size limit
// and a signal while the new plan is on its way to the disk.
//
// The cases that need other users or a small disk of their own need root (CI
// runs the suite as root): the program then drops to another user before it
// starts, run from a copy that user can reach wherever the build tree is. Run
// by anyone else, those cases skip and say why; run by root, nothing of them
// skips: what root cannot set up here is a failure.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <vector>

#include "plan/plan_text.h"
#include "plan_file_checks.h"
#include "screen_checks.h"
#include "terminal_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Answers 1 and 1200 on the terminal and waits for the end.
exit_status answer_and_finish(session& run) {
  if (!run.answer_prompt(1, "1") || !run.answer_prompt(2, "1200")) {
    ADD_FAILURE() << "no question on the screen:\n" << run.screen().dump();
  }
  return run.finish();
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

// A directory in the plan's place is sure to be refused, so it is said where
// the old-plan warning would stand, before any question.
TEST(plan_file, a_directory_in_its_place_with_output_redirected_is_reported_before_the_questions_on_the_screen_and_in_the_file) {
  temp_dir dir;
  std::filesystem::create_directory(dir / plan_file);
  launch_options options = in(dir);
  options.stdout_file = dir / "stdout.txt";
  session run(options);
  const exit_status status = run.finish();
  const std::string report = "Runtime error 21: cannot create Reading_Schedule.txt: Is a directory";
  EXPECT_TRUE(status.exited_with(21)) << status.describe();
  EXPECT_FALSE(run.log().find(menu_question)) << run.screen().dump();
  // On the screen through the console, since standard output is the file.
  EXPECT_TRUE(shown_white_on_black(run.screen(), report));
  EXPECT_EQ(dir.read("stdout.txt"), report + "\n");  // a Unix line in a file, no CR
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

// ---- Users ---------------------------------------------------------------------
// Who owns the directory and the old plan, and who runs the program.

bool suite_is_root() { return ::geteuid() == 0; }

enum class who {
  user,   // an ordinary user: nobody when the suite is root, else the suite's own user
  other,  // another ordinary user (needs root to set up)
  root,   // root, as through sudo (needs root)
};

std::pair<uid_t, gid_t> ids_of(who person) {
  switch (person) {
    case who::user: return suite_is_root() ? std::pair<uid_t, gid_t>{65534, 65534} : std::pair{::geteuid(), ::getegid()};
    case who::other: return {65533, 65533};
    case who::root: return {0, 0};
  }
  return {0, 0};
}

// Why root's suite cannot try the program as other users here, or empty: the
// other user must be able to run the program's copy, and files must take other
// owners (a user namespace may not map them).
const std::string& other_users_unavailable() {
  static const std::string reason = [] {
    const auto [uid, gid] = ids_of(who::user);
    const std::string& copy = program_for_everyone(program_path());
    const char* const program = copy.c_str();  // nothing to make after the fork
    const pid_t child = ::fork();
    if (child == 0) {
      const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                           ::setresuid(uid, uid, uid) == 0;
      ::_exit(!dropped ? 1 : ::access(program, X_OK) != 0 ? 2 : 0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::string("cannot fork");
    if (WEXITSTATUS(status) == 1) return std::string("cannot switch to uid 65534 here");
    if (WEXITSTATUS(status) == 2) return "uid 65534 cannot run " + copy;
    const temp_dir probe;
    probe.write("owned", "");
    if (::chown((probe / "owned").c_str(), 65533, 65533) != 0) {
      return std::string("cannot give a file to uid 65533 here: ") + std::strerror(errno);
    }
    return std::string();
  }();
  return reason;
}

// Runs as `person`: with root's suite, an ordinary user is a real other user.
void run_as(launch_options& options, who person) {
  if (suite_is_root() && person != who::root) options.user = ids_of(person);
}

void own(const fs::path& path, who person, mode_t mode) {
  const auto [uid, gid] = ids_of(person);
  if (suite_is_root() && ::lchown(path.c_str(), uid, gid) != 0) ADD_FAILURE() << "cannot chown " << path;
  if (::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot chmod " << path;
}

// Root's suite tries the program as other users; what root cannot set up for
// that here is a failure, as nothing may skip for root.
::testing::AssertionResult other_users_ready() {
  if (!suite_is_root() || other_users_unavailable().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << other_users_unavailable();
}

enum class plan_after { untouched, replaced, written_in_place, none };

// Whether the run is refused right after the title, by the check made where the
// old-plan warning is decided, before any question.
enum class refused { no, before_the_questions };

struct user_case {
  const char* name;
  who dir_owner;
  mode_t dir_mode;
  who plan_owner;
  mode_t plan_mode;
  std::size_t old_size;  // bytes of the old plan, or no_old_plan
  who runs_as;
  int status;
  const char* report;  // the stop's report, or nullptr
  refused when;
  plan_after plan;
  bool second_name = false;  // the plan has another name beside it, kept.txt
  // Another user's plan in a shared sticky directory: where the kernel's
  // fs.protected_regular is on, it refuses the open with O_CREAT, as it
  // refuses `echo > Reading_Schedule.txt`, and the plan stays as it was.
  bool kernel_protected = false;
};

constexpr std::size_t no_old_plan = static_cast<std::size_t>(-1);

void PrintTo(const user_case& c, std::ostream* os) { *os << c.name; }

class plan_file_users : public ::testing::TestWithParam<user_case> {};

// The kernel's guard against opening another user's file in a shared sticky
// directory with O_CREAT: 0 off, 1 for world-writable directories, 2 for
// group-writable ones too; -1 where it cannot be read.
int protected_regular_level() {
  std::ifstream in("/proc/sys/fs/protected_regular");
  int level = -1;
  in >> level;
  return in ? level : -1;
}

// fs.protected_regular is the whole machine's, and other test programs run
// beside this one (CI runs two builds' suites at once): the case that sets it
// holds this lock exclusively while it does, and a case whose outcome the
// setting decides holds it shared from reading the setting to its end. Where
// the lock cannot be had, the cases go on without it.
class protected_regular_lock {
 public:
  explicit protected_regular_lock(int operation) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                             "/versewright-protected-regular.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0 && ::flock(fd_, operation) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~protected_regular_lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  protected_regular_lock(const protected_regular_lock&) = delete;
  protected_regular_lock& operator=(const protected_regular_lock&) = delete;

 private:
  int fd_ = -1;
};

// `setting_held`: the caller holds the setting's lock already (exclusively).
void check_user_case(const user_case& given, bool setting_held = false) {
  user_case c = given;
  std::optional<protected_regular_lock> setting_lock;
  if (c.kernel_protected && !setting_held) setting_lock.emplace(LOCK_SH);
  if (c.kernel_protected && protected_regular_level() >= 1) {
    c.status = 13;
    c.report = "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied";
    c.plan = plan_after::untouched;
  }
  const bool needs_root = c.dir_owner != who::user || c.plan_owner != who::user || c.runs_as != who::user;
  if (needs_root && !suite_is_root()) GTEST_SKIP() << "needs root, to give files to other users and run as them";
  ASSERT_TRUE(other_users_ready());

  temp_dir dir;
  const bool had_plan = c.old_size != no_old_plan;
  const std::string old_plan = std::string(had_plan ? c.old_size : 0, 'x');
  if (had_plan) {
    dir.write(plan_file, old_plan);
    own(dir / plan_file, c.plan_owner, c.plan_mode);
    if (c.second_name) fs::create_hard_link(dir / plan_file, dir / "kept.txt");
  }
  own(dir.path(), c.dir_owner, c.dir_mode);
  struct stat before {};
  if (had_plan) before = status_of(dir / plan_file);

  launch_options options = in(dir);
  run_as(options, c.runs_as);
  session run(options);
  const exit_status status = c.when == refused::before_the_questions ? run.finish() : answer_and_finish(run);
  fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);  // for the checks and the clean-up

  EXPECT_TRUE(status.exited_with(c.status)) << status.describe() << "\n" << run.screen().dump();
  if (c.report != nullptr) {
    EXPECT_NE(run.screen().find_line(c.report), -1) << run.screen().dump();
  } else {
    EXPECT_TRUE(run.screen().contains(closing_line)) << run.screen().dump();
  }
  if (c.when == refused::before_the_questions) {
    // Said where the old-plan warning would stand, and instead of it: the
    // warning's promise to overwrite the plan would be false.
    EXPECT_FALSE(run.log().find(screen_texts::old_plan_warning[1])) << run.screen().dump();
    EXPECT_FALSE(run.log().find(menu_question)) << run.screen().dump();
    EXPECT_TRUE(terminal_restored(run));
  }
  if (c.plan == plan_after::none) {
    EXPECT_EQ(names_in(dir), std::vector<std::string>{});
    return;
  }
  const std::vector<std::string> names =
      c.second_name ? std::vector<std::string>{plan_file, "kept.txt"} : std::vector<std::string>{plan_file};
  const struct stat after = status_of(dir / plan_file);
  EXPECT_TRUE(same_bytes(dir.read(plan_file), c.plan == plan_after::untouched ? old_plan : plan_for(1200)));
  if (c.plan == plan_after::replaced) {
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
  } else {
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not written in place";
  }
  // Whoever ran it, the plan is still its owner's, as it was.
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, c.plan_mode);
  EXPECT_EQ(names_in(dir), names) << "a temporary file was left behind";
}

TEST_P(plan_file_users, keep_what_a_create_or_truncate_gave_and_never_lose_the_old_plan) {
  check_user_case(GetParam());
}

constexpr std::size_t short_plan = 17;    // shorter than the new plan's 13,603 bytes
constexpr std::size_t long_plan = 20000;  // longer: the in-place write must cut it

const user_case another_users_plan_in_a_shared_sticky_directory{
    "another_users_plan_in_a_sticky_shared_directory_is_written_in_place", who::root, 01777, who::other, 0666,
    short_plan, who::user, 0, nullptr, refused::no, plan_after::written_in_place, false, true};

INSTANTIATE_TEST_SUITE_P(
    as, plan_file_users,
    ::testing::Values(
        user_case{"an_ordinary_users_read_only_plan_is_refused_before_the_questions", who::user, 0755, who::user,
                  0444, short_plan, who::user, 13, "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied",
                  refused::before_the_questions, plan_after::untouched},
        user_case{"a_read_only_directory_with_no_plan_is_refused_before_the_questions", who::user, 0555, who::user,
                  0644, no_old_plan, who::user, 13,
                  "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied", refused::before_the_questions,
                  plan_after::none},
        user_case{"a_plan_in_a_directory_that_takes_no_new_file_is_written_in_place_and_cut", who::user, 0555,
                  who::user, 0644, long_plan, who::user, 0, nullptr, refused::no, plan_after::written_in_place},
        user_case{"a_read_only_plan_in_such_a_directory_is_refused_before_the_questions", who::user, 0555, who::user,
                  0444, short_plan, who::user, 13, "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied",
                  refused::before_the_questions, plan_after::untouched},
        user_case{"root_may_replace_a_read_only_plan_as_it_may_write_it", who::user, 0755, who::user, 0444,
                  short_plan, who::root, 0, nullptr, refused::no, plan_after::replaced},
        user_case{"root_replacing_a_users_plan_leaves_it_the_users", who::user, 0755, who::user, 0664, long_plan,
                  who::root, 0, nullptr, refused::no, plan_after::replaced},
        user_case{"another_users_writable_plan_is_written_in_place", who::root, 0777, who::other, 0666, long_plan,
                  who::user, 0, nullptr, refused::no, plan_after::written_in_place},
        another_users_plan_in_a_shared_sticky_directory,
        user_case{"another_users_read_only_plan_is_refused_before_the_questions", who::root, 01777, who::other,
                  0644, short_plan, who::user, 13, "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied",
                  refused::before_the_questions, plan_after::untouched},
        // Several names make no difference to who may write it.
        user_case{"a_read_only_plan_with_a_second_name_is_refused_before_the_questions", who::user, 0755, who::user,
                  0444, short_plan, who::user, 13,
                  "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied",
                  refused::before_the_questions, plan_after::untouched, true},
        user_case{"a_plan_with_a_second_name_is_written_in_place", who::user, 0755, who::user, 0644, long_plan,
                  who::user, 0, nullptr, refused::no, plan_after::written_in_place, true},
        // A plain create-or-truncate needs only write access, and so does the
        // write in place, which then has no old bytes to put back.
        user_case{"a_plan_this_user_may_write_but_not_read_is_written_in_place", who::user, 0555, who::user, 0200,
                  long_plan, who::user, 0, nullptr, refused::no, plan_after::written_in_place}),
    [](const ::testing::TestParamInfo<user_case>& param) { return std::string(param.param.name); });

// The setting at 1 for one run, whatever this machine has: it is the whole
// machine's, so the case runs only as CTest's serial test (which sets
// VERSEWRIGHT_E2E_MACHINE_WIDE), with nothing else of the suite beside it, and
// the old value comes back at its end.
class protected_regular_on {
 public:
  protected_regular_on() : before_(protected_regular_level()) {
    if (before_ < 0) {
      failure_ = "fs.protected_regular cannot be read";
    } else if (before_ < 1 && !set(1)) {
      failure_ = std::string("cannot set fs.protected_regular here: ") + std::strerror(errno);
    }
  }
  ~protected_regular_on() {
    if (failure_.empty() && before_ < 1) set(before_);
  }
  protected_regular_on(const protected_regular_on&) = delete;
  protected_regular_on& operator=(const protected_regular_on&) = delete;

  const std::string& failure() const { return failure_; }

 private:
  static bool set(int level) {
    std::ofstream out("/proc/sys/fs/protected_regular");
    out << level << '\n';
    out.flush();
    return static_cast<bool>(out);
  }

  int before_;
  std::string failure_;
};

TEST(plan_file_machine_wide, with_protected_regular_on_another_users_plan_in_a_shared_sticky_directory_is_refused) {
  if (!suite_is_root()) GTEST_SKIP() << "needs root, to set fs.protected_regular and to run as other users";
  if (std::getenv("VERSEWRIGHT_E2E_MACHINE_WIDE") == nullptr) {
    GTEST_SKIP() << "sets fs.protected_regular for the whole machine: run only as CTest's serial test "
                    "e2e_serial.plan_file_machine_wide.*";
  }
  const protected_regular_lock setting_held(LOCK_EX);
  const protected_regular_on setting;
  if (!setting.failure().empty()) GTEST_SKIP() << setting.failure() << " (a container's read-only /proc/sys)";
  ASSERT_EQ(protected_regular_level(), 1) << "the setting did not take";
  check_user_case(another_users_plan_in_a_shared_sticky_directory, true);
}

// ---- A small disk --------------------------------------------------------------

// A tmpfs of a few pages mounted in a directory of the test's own, with a file
// of `filler` bytes on it, unmounted at the end. tmpfs holds root to its size
// as well.
class small_disk {
 public:
  small_disk(const fs::path& where, std::size_t size, std::size_t filler) : path_(where) {
    fs::create_directory(path_);
    const std::string options = "size=" + std::to_string(size) + ",mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      failure_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    std::ofstream(path_ / "filler", std::ios::binary) << std::string(filler, 'f');
  }
  ~small_disk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;

  const std::string& failure() const { return failure_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string failure_;
};

struct disk_case {
  const char* name;
  mode_t dir_mode;  // 0555: no temporary file may go there, so the plan is written in place
  std::size_t free_bytes;
  int status;
  const char* report;  // the stop's report, or nullptr
  plan_after plan;     // untouched: the old plan, byte for byte
};

void PrintTo(const disk_case& c, std::ostream* os) { *os << c.name; }

class plan_file_disk : public ::testing::TestWithParam<disk_case> {};

TEST_P(plan_file_disk, a_full_disk_leaves_the_old_plan_byte_for_byte) {
  const disk_case& c = GetParam();
  if (!suite_is_root()) GTEST_SKIP() << "needs root, to mount a small tmpfs";
  ASSERT_TRUE(other_users_ready());
  temp_dir dir;
  own(dir.path(), who::user, 0755);
  // Six pages: the old plan takes one, the filler all but the free ones.
  constexpr std::size_t page = 4096;
  constexpr std::size_t disk_size = 6 * page;
  const small_disk disk(dir / "disk", disk_size, disk_size - page - c.free_bytes);
  ASSERT_EQ(disk.failure(), "");
  const std::string old_plan = "an earlier plan\r\n";
  {
    std::ofstream(disk.path() / plan_file, std::ios::binary) << old_plan;
  }
  own(disk.path() / plan_file, who::user, 0644);
  own(disk.path(), who::user, c.dir_mode);
  const struct stat before = status_of(disk.path() / plan_file);

  launch_options options = in(dir);
  options.working_dir = disk.path();
  run_as(options, who::user);
  session run(options);
  const exit_status status = answer_and_finish(run);

  EXPECT_TRUE(status.exited_with(c.status)) << status.describe() << "\n" << run.screen().dump();
  if (c.report != nullptr) {
    EXPECT_NE(run.screen().find_line(c.report), -1) << run.screen().dump();
  }
  EXPECT_TRUE(same_bytes(contents(disk.path() / plan_file), c.plan == plan_after::untouched ? old_plan : plan_for(1200)));
  // Kept, or written in place: the same file either way.
  EXPECT_EQ(status_of(disk.path() / plan_file).st_ino, before.st_ino);
  EXPECT_EQ(names_in(disk.path()), (std::vector<std::string>{plan_file, "filler"}));
}

INSTANTIATE_TEST_SUITE_P(
    on_a_small_tmpfs, plan_file_disk,
    ::testing::Values(
        // The new plan needs four pages; one is free besides the old plan's.
        disk_case{"writing_in_place", 0555, 4096, 101,
                  "Runtime error 101: cannot write Reading_Schedule.txt: No space left on device", plan_after::untouched},
        disk_case{"replacing", 0755, 4096, 101,
                  "Runtime error 101: cannot write Reading_Schedule.txt: No space left on device", plan_after::untouched},
        // Room for the new plan over the old one's page but not for a copy beside
        // it: in place it fits, as the create-or-truncate would have written it,
        // whether or not a temporary file was tried first.
        disk_case{"writing_in_place_with_just_enough_room", 0555, 3 * 4096, 0, nullptr, plan_after::written_in_place},
        disk_case{"replacing_with_room_only_over_the_old_plan", 0755, 3 * 4096, 0, nullptr,
                  plan_after::written_in_place}),
    [](const ::testing::TestParamInfo<disk_case>& param) { return std::string(param.param.name); });

// ---- A file-size limit ---------------------------------------------------------

struct limit_case {
  const char* name;
  mode_t dir_mode;   // 0555: written in place
  bool ignore_sigxfsz;
};

void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

class plan_file_size_limit : public ::testing::TestWithParam<limit_case> {};

TEST_P(plan_file_size_limit, is_a_failed_write_that_keeps_the_old_plan_byte_for_byte) {
  // A limit well below the plan's 13,603 bytes (ulimit -f 8): the write fails with
  // EFBIG, whether SIGXFSZ is ignored or would end the program.
  const limit_case& c = GetParam();
  ASSERT_TRUE(other_users_ready());
  temp_dir dir;
  const std::string old_plan = plan_for(369);
  dir.write(plan_file, old_plan);
  own(dir / plan_file, who::user, 0644);
  own(dir.path(), who::user, c.dir_mode);
  launch_options options = in(dir);
  options.limits = {{RLIMIT_FSIZE, 8192}};
  if (c.ignore_sigxfsz) options.ignored_signals = {SIGXFSZ};
  run_as(options, who::user);
  session run(options);
  const exit_status status = answer_and_finish(run);
  fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_TRUE(status.exited_with(101)) << status.describe();
  EXPECT_NE(run.screen().find_line("Runtime error 101: cannot write Reading_Schedule.txt: File too large"), -1)
      << run.screen().dump();
  EXPECT_FALSE(run.screen().contains(closing_line));
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_TRUE(same_bytes(dir.read(plan_file), old_plan));
  EXPECT_EQ(names_in(dir), std::vector<std::string>{plan_file}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    each_path, plan_file_size_limit,
    ::testing::Values(limit_case{"replacing", 0755, false}, limit_case{"replacing_with_sigxfsz_ignored", 0755, true},
                      limit_case{"writing_in_place", 0555, false}),
    [](const ::testing::TestParamInfo<limit_case>& param) { return std::string(param.param.name); });

// ---- A signal while the new plan is on its way ---------------------------------

// The temporary file, complete (`size` bytes) beside the old plan.
bool complete_temporary_file(const temp_dir& dir, std::uintmax_t size) {
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (name.starts_with(std::string(plan_file) + ".") && fs::file_size(entry.path(), ignored) == size) return true;
  }
  return false;
}

// The answers for 1200 pages, then the wait until the temporary file holds
// the whole new plan (the program held in fsync).
::testing::AssertionResult answered_1200_and_held_at_the_sync(session& run, const temp_dir& dir) {
  if (!run.answer_prompt(1, "1") || !run.answer_prompt(2, "1200")) {
    return ::testing::AssertionFailure() << "the questions were not answered\n" << run.screen().dump();
  }
  const std::uintmax_t size = plan_for(1200).size();
  if (!run.wait_until([&](const vt_screen&) { return complete_temporary_file(dir, size); })) {
    return ::testing::AssertionFailure() << names_in(dir).size() << " names in the directory\n" << run.screen().dump();
  }
  return ::testing::AssertionSuccess();
}

// Preloaded so that fsync never returns: the program waits there, its
// temporary file complete, for a signal.
launch_options holding_at_fsync(const temp_dir& dir) {
  launch_options options = in(dir);
  options.limits = {{RLIMIT_CORE, 0}};
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment = {{"LD_PRELOAD", VERSEWRIGHT_HOLD_FSYNC},
                         // A sanitizer build wants its runtime first among the libraries.
                         {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  return options;
}

struct signal_case {
  const char* name;
  int signal_number;
  bool typed;  // Ctrl-C or Ctrl-\ on the terminal, else sent to the program
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class plan_file_signal : public ::testing::TestWithParam<signal_case> {};

TEST_P(plan_file_signal, while_the_temporary_file_exists_removes_it_and_keeps_the_old_plan) {
  const signal_case& c = GetParam();
  temp_dir dir;
  const std::string old_plan = plan_for(369);
  dir.write(plan_file, old_plan);
  session run(holding_at_fsync(dir));
  ASSERT_TRUE(answered_1200_and_held_at_the_sync(run, dir));
  if (c.typed) {
    run.type(c.signal_number == SIGINT ? "\x03" : "\x1c");
  } else {
    run.child().send_signal(c.signal_number);
  }
  const exit_status status = run.finish();
  EXPECT_TRUE(status.killed_by(c.signal_number)) << status.describe();
  EXPECT_TRUE(terminal_restored(run));
  EXPECT_TRUE(settings_given_back(run));
  EXPECT_TRUE(same_bytes(dir.read(plan_file), old_plan));
  EXPECT_EQ(names_in(dir), std::vector<std::string>{plan_file}) << "a temporary file was left behind";
}

// Ctrl-S, or a terminal nobody reads: the handler's reset cannot reach the
// screen, and must not keep the program (and its temporary file) alive.
TEST(plan_file, sigterm_with_the_terminal_paused_removes_the_temporary_file_and_ends_within_a_second) {
  temp_dir dir;  // no old plan: no warning and its pause
  session run(holding_at_fsync(dir));
  ASSERT_TRUE(answered_1200_and_held_at_the_sync(run, dir));
  run.child().pause_output(true);
  run.child().send_signal(SIGTERM);
  const auto ended = run.child().wait_exit(child_process::clock::now() + std::chrono::seconds(1));
  run.child().pause_output(false);
  // Removed first of all, whatever the terminal does.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{}) << "a temporary file was left behind";
  ASSERT_TRUE(ended.has_value()) << "still running a second after SIGTERM, with the terminal paused";
  EXPECT_TRUE(ended->killed_by(SIGTERM)) << ended->describe();
  run.finish();
  EXPECT_TRUE(settings_given_back(run));
}

INSTANTIATE_TEST_SUITE_P(
    each, plan_file_signal,
    ::testing::Values(signal_case{"ctrl_c", SIGINT, true}, signal_case{"ctrl_backslash", SIGQUIT, true},
                      signal_case{"sigterm", SIGTERM, false}, signal_case{"sighup", SIGHUP, false},
                      signal_case{"sigxfsz_from_outside", SIGXFSZ, false}),
    [](const ::testing::TestParamInfo<signal_case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace e2e
