// The plan file where Windows is not a quiet disk, on real files with one Win32
// call swapped at a time: another program holding a file for a moment or for
// good, ReplaceFileW stopping halfway, a reserve that would cut the old plan.
// Wine shows none of these by itself; the rules they follow are tabled in
// file_rules_test.cpp.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/stop.h"
#include "console/plan_file/windows/file_calls.h"
#include "console/plan_file/windows/file_rules.h"
#include "console/plan_file/windows/leftover_file.h"
#include "console/windows/win32_error.h"
#include "console/plan_file/windows/windows_file.h"

namespace versewright {
namespace {

namespace fs = std::filesystem;

// ==== The Win32 calls swapped ====

// What the swapped calls do; each test sets it afresh. A count of -1 fails
// every call.
struct fake_windows {
  int replace_failures = 0;
  DWORD replace_error = 0;
  // A replace that stopped halfway: the old plan moved to the backup name first.
  bool replace_moves_old_plan = false;
  int move_failures = 0;
  DWORD move_error = 0;
  bool only_the_new_plan_sticks = false;  // only moves of the temporary file fail
  int delete_failures = 0;
  DWORD delete_error = 0;
  std::wstring delete_suffix = L".tmp";  // only removals of such names fail
  // What a reserve asked for, and the file's size as the query gives it.
  std::optional<FILE_STANDARD_INFO> standard_info;
  std::vector<std::int64_t> allocations;
  std::vector<DWORD> pauses;
};
fake_windows fake;

bool fails(int& failures) {
  if (failures == 0) return false;
  if (failures > 0) --failures;
  return true;
}

bool ends_with(LPCWSTR name, const std::wstring& suffix) { return std::wstring_view(name).ends_with(suffix); }

BOOL WINAPI fake_replace(LPCWSTR target, LPCWSTR source, LPCWSTR backup, DWORD flags, LPVOID exclude,
                         LPVOID reserved) {
  if (!fails(fake.replace_failures)) return ::ReplaceFileW(target, source, backup, flags, exclude, reserved);
  if (fake.replace_moves_old_plan) ::MoveFileExW(target, backup, 0);
  ::SetLastError(fake.replace_error);
  return FALSE;
}

BOOL WINAPI fake_move(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const bool may_fail = !fake.only_the_new_plan_sticks || ends_with(from, L".tmp");
  if (may_fail && fails(fake.move_failures)) {
    ::SetLastError(fake.move_error);
    return FALSE;
  }
  return ::MoveFileExW(from, to, flags);
}

BOOL WINAPI fake_delete(LPCWSTR name) {
  if (ends_with(name, fake.delete_suffix) && fails(fake.delete_failures)) {
    ::SetLastError(fake.delete_error);
    return FALSE;
  }
  return ::DeleteFileW(name);
}

BOOL WINAPI fake_get_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS what, LPVOID info, DWORD size) {
  if (what == FileStandardInfo && fake.standard_info && size == sizeof(FILE_STANDARD_INFO)) {
    *static_cast<FILE_STANDARD_INFO*>(info) = *fake.standard_info;
    return TRUE;
  }
  return ::GetFileInformationByHandleEx(file, what, info, size);
}

BOOL WINAPI fake_set_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS what, LPVOID info, DWORD size) {
  if (what == FileAllocationInfo) {
    fake.allocations.push_back(static_cast<FILE_ALLOCATION_INFO*>(info)->AllocationSize.QuadPart);
  }
  return ::SetFileInformationByHandle(file, what, info, size);
}

// The pauses are noted, not waited: a table of locks runs in no time.
void WINAPI fake_sleep(DWORD ms) { fake.pauses.push_back(ms); }

win32_file_calls swapped() {
  win32_file_calls calls;
  calls.replace_file = fake_replace;
  calls.move_file = fake_move;
  calls.delete_file = fake_delete;
  calls.get_information = fake_get_information;
  calls.set_information = fake_set_information;
  calls.sleep = fake_sleep;
  return calls;
}

const std::string old_plan = "an earlier plan\r\n";
const std::string new_plan(13603, 'p');
const std::vector<DWORD> every_pause(std::begin(retry_pauses_ms), std::end(retry_pauses_ms));

std::vector<DWORD> first_pauses(std::size_t count) {
  return std::vector<DWORD>(retry_pauses_ms, retry_pauses_ms + count);
}

std::vector<DWORD> twice(const std::vector<DWORD>& pauses) {
  std::vector<DWORD> both = pauses;
  both.insert(both.end(), pauses.begin(), pauses.end());
  return both;
}

// Each test works in a fresh directory of its own. The child of a death test
// runs its test again from the start, in a process of its own: it finds the
// parent's directory in the environment.
class plan_replace : public testing::Test {
 protected:
  static constexpr const char* inherited_dir = "VERSEWRIGHT_PLAN_REPLACE_TEST_DIR";

  void SetUp() override {
    fake = fake_windows{};
    char inherited[MAX_PATH] = {};
    in_child_ = ::GetEnvironmentVariableA(inherited_dir, inherited, MAX_PATH) > 0;
    if (in_child_) {
      dir_ = inherited;
      return;
    }
    dir_ = fs::temp_directory_path() / ("vw_plan_replace_" + std::to_string(::GetCurrentProcessId()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::SetEnvironmentVariableA(inherited_dir, dir_.string().c_str());
  }
  void TearDown() override {
    if (in_child_) return;
    ::SetEnvironmentVariableA(inherited_dir, nullptr);
    fs::remove_all(dir_);
  }

  std::string plan() const { return (dir_ / "Reading_Schedule.txt").string(); }
  static std::string contents(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  // The names in the directory but the plan's, and what each holds.
  std::vector<std::pair<std::string, std::string>> others() const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "Reading_Schedule.txt") found.emplace_back(name, contents(entry.path()));
    }
    return found;
  }
  // The one other name, ending in `suffix`: the temporary file or the backup.
  std::string other_ending(const std::string& suffix) const {
    for (const auto& [name, bytes] : others()) {
      if (name.ends_with(suffix)) return (dir_ / name).string();
    }
    return {};
  }

  std::optional<program_stop> write(const win32_file_calls& calls) {
    try {
      windows_write_file(plan(), new_plan, calls);
    } catch (const program_stop& stop) {
      return stop;
    }
    return std::nullopt;
  }

  fs::path dir_;
  bool in_child_ = false;
};

std::string report(DWORD status, const std::string& what) {
  return "Runtime error " + std::to_string(status) + ": " + what + ": " + win32_error_text(status);
}

// An antivirus scanner, the indexer or a sync client opens the new plan the
// moment it is closed (the old one too), and lets go a moment later.
TEST_F(plan_replace, a_brief_lock_is_waited_out_and_leaves_nothing) {
  struct lock_case {
    const char* name;
    bool old_plan_there;
    fake_windows setup;
    std::size_t pauses;
  };
  fake_windows replace_held{};
  replace_held.replace_failures = 3;
  replace_held.replace_error = ERROR_SHARING_VIOLATION;
  fake_windows replace_locked = replace_held;
  replace_locked.replace_failures = 1;
  replace_locked.replace_error = ERROR_LOCK_VIOLATION;
  fake_windows replace_denied = replace_held;
  replace_denied.replace_failures = 2;
  replace_denied.replace_error = ERROR_ACCESS_DENIED;
  // How Windows may name a lock on the old plan.
  fake_windows old_plan_held = replace_held;
  old_plan_held.replace_failures = 2;
  old_plan_held.replace_error = ERROR_UNABLE_TO_REMOVE_REPLACED;
  // ReplaceFileW refusing the new file before it moved anything.
  fake_windows new_plan_unmovable = replace_held;
  new_plan_unmovable.replace_failures = 4;
  new_plan_unmovable.replace_error = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
  fake_windows first_plan_held{};
  first_plan_held.move_failures = 5;
  first_plan_held.move_error = ERROR_SHARING_VIOLATION;
  // The temporary file held as it is removed after a failed replace is in the
  // next test; here the backup of a replace that worked.
  fake_windows backup_held{};
  backup_held.delete_failures = 2;
  backup_held.delete_error = ERROR_SHARING_VIOLATION;
  backup_held.delete_suffix = L".bak";
  const lock_case cases[] = {
      {"new_plan_shared_without_delete", true, replace_held, 3},
      {"a_lock_violation", true, replace_locked, 1},
      {"access_denied_for_a_moment", true, replace_denied, 2},
      {"old_plan_held", true, old_plan_held, 2},
      {"new_plan_unmovable_for_a_moment", true, new_plan_unmovable, 4},
      {"first_plan_held", false, first_plan_held, 5},
      {"backup_held", true, backup_held, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(plan());
    if (c.old_plan_there) put(plan(), old_plan);
    fake = c.setup;
    const auto stop = write(swapped());
    EXPECT_FALSE(stop.has_value()) << stop->what();
    EXPECT_EQ(contents(plan()), new_plan);
    EXPECT_TRUE(others().empty()) << others().front().first;
    EXPECT_EQ(fake.pauses, first_pauses(c.pauses));
  }
}

// The holder never lets go: the replace fails, and so does the removal of the
// temporary file, which the report names.
TEST_F(plan_replace, a_lock_that_never_ends_names_the_temporary_file_left) {
  put(plan(), old_plan);
  fake.replace_failures = fake.delete_failures = -1;
  fake.replace_error = fake.delete_error = ERROR_SHARING_VIOLATION;
  const auto stop = write(swapped());
  ASSERT_TRUE(stop.has_value());
  const std::string temporary = other_ending(".tmp");
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(stop->status(), 32);
  EXPECT_EQ(std::string(stop->what()), report(32, "cannot replace " + plan()) + "; " + temporary +
                                           " is left behind: " + win32_error_text(32));
  EXPECT_EQ(contents(plan()), old_plan);
  EXPECT_EQ(others().size(), 1u);
  EXPECT_EQ(contents(temporary), new_plan);
  EXPECT_EQ(fake.pauses, twice(every_pause));
}

// The old plan's copy under the backup name, held for good after a replace
// that worked: the new plan is in place, but the run does not end as a
// success, and the report names the copy left beside it.
TEST_F(plan_replace, a_backup_held_for_good_is_named_though_the_plan_is_written) {
  put(plan(), old_plan);
  fake.delete_failures = -1;
  fake.delete_error = ERROR_SHARING_VIOLATION;
  fake.delete_suffix = L".bak";
  const auto stop = write(swapped());
  ASSERT_TRUE(stop.has_value());
  const std::string backup = other_ending(".bak");
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(stop->status(), 32);
  EXPECT_EQ(std::string(stop->what()), report(32, "cannot remove " + backup));
  EXPECT_EQ(contents(plan()), new_plan);
  EXPECT_EQ(contents(backup), old_plan);
  EXPECT_EQ(others().size(), 1u);
  EXPECT_EQ(fake.pauses, every_pause);
}

// Refused the replace for good (ERROR_ACCESS_DENIED after every try), the plan
// would go in place; a temporary file still held stops the run first, the old
// plan as it was and the whole new one in the file the report names.
TEST_F(plan_replace, a_temporary_file_left_after_a_refused_replace_stops_before_the_plan_is_touched) {
  put(plan(), old_plan);
  fake.replace_failures = fake.delete_failures = -1;
  fake.replace_error = ERROR_ACCESS_DENIED;
  fake.delete_error = ERROR_SHARING_VIOLATION;
  const auto stop = write(swapped());
  ASSERT_TRUE(stop.has_value());
  const std::string temporary = other_ending(".tmp");
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(stop->status(), 32);
  EXPECT_EQ(std::string(stop->what()), report(32, "cannot remove " + temporary));
  EXPECT_EQ(contents(plan()), old_plan);
  EXPECT_EQ(others().size(), 1u);
  EXPECT_EQ(contents(temporary), new_plan);
}

// A temporary file the run could not remove is still the control handler's to
// remove when Ctrl-C, Ctrl-Break or a closed window ends the program: by then
// the holder may have let go.
TEST_F(plan_replace, a_temporary_file_left_stays_noted_for_the_control_handler) {
  put(plan(), old_plan);
  EXPECT_EXIT(
      {
        fake.replace_failures = fake.delete_failures = -1;
        fake.replace_error = fake.delete_error = ERROR_SHARING_VIOLATION;
        if (!write(swapped()).has_value() || other_ending(".tmp").empty()) ::ExitProcess(1);
        remove_leftovers_for_exit();  // what the handler does, the lock over
        ::ExitProcess(STATUS_CONTROL_C_EXIT);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_EQ(contents(plan()), old_plan);
  EXPECT_TRUE(others().empty()) << others().front().first;
}

// ReplaceFileW stopped halfway. ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 has moved
// the old plan to the backup name; _MOVE_REPLACEMENT may have too (without a
// backup name it removes the old plan), or may have left both names as they
// were. The new plan goes into place, or else the old one back; a plan with
// no other copy is never removed.
TEST_F(plan_replace, a_replace_stopped_halfway_puts_each_plan_where_it_belongs) {
  enum class ends { in_place, put_back, both_kept };
  struct halfway_case {
    const char* name;
    DWORD error;
    bool old_plan_moved;
    int move_failures;
    bool only_the_new_plan_sticks;
    ends result;
    std::vector<DWORD> pauses;
  };
  const halfway_case cases[] = {
      {"moved_2_then_the_new_plan_moves_in", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, 0, false, ends::in_place, {}},
      {"moved_then_the_new_plan_moves_in", ERROR_UNABLE_TO_MOVE_REPLACEMENT, true, 0, false, ends::in_place, {}},
      // The new plan held a moment longer: its move waits too.
      {"moved_2_then_the_new_plan_a_moment_later", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, 2, true,
       ends::in_place, first_pauses(2)},
      // The new plan stuck for good: the old one goes back.
      {"moved_2_then_the_old_plan_back", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, -1, true, ends::put_back,
       every_pause},
      {"moved_then_the_old_plan_back", ERROR_UNABLE_TO_MOVE_REPLACEMENT, true, -1, true, ends::put_back,
       every_pause},
      // Nothing moves at all: both plans kept, and the report says where.
      {"moved_2_and_nothing_moves", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, -1, false, ends::both_kept,
       twice(every_pause)},
      // Both names as they were: tried again like any lock, then the old plan stays.
      {"names_kept", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, 0, false, ends::put_back, every_pause},
      {"names_kept_2", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, false, 0, false, ends::put_back, every_pause},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, bytes] : others()) fs::remove(dir_ / name);
    put(plan(), old_plan);
    fake = fake_windows{};
    fake.replace_failures = -1;
    fake.replace_error = c.error;
    fake.replace_moves_old_plan = c.old_plan_moved;
    fake.move_failures = c.move_failures;
    fake.move_error = ERROR_SHARING_VIOLATION;
    fake.only_the_new_plan_sticks = c.only_the_new_plan_sticks;
    const auto stop = write(swapped());
    EXPECT_EQ(fake.pauses, c.pauses);
    switch (c.result) {
      case ends::in_place:  // the new plan
        EXPECT_FALSE(stop.has_value()) << stop->what();
        EXPECT_EQ(contents(plan()), new_plan);
        EXPECT_TRUE(others().empty()) << others().front().first;
        break;
      case ends::put_back:  // the old plan, where it was
        ASSERT_TRUE(stop.has_value());
        EXPECT_EQ(stop->status(), static_cast<int>(c.error));
        EXPECT_EQ(std::string(stop->what()), report(c.error, "cannot replace " + plan()));
        EXPECT_EQ(contents(plan()), old_plan);
        EXPECT_TRUE(others().empty()) << others().front().first;
        break;
      case ends::both_kept: {
        ASSERT_TRUE(stop.has_value());
        const std::string temporary = other_ending(".tmp");
        const std::string backup = other_ending(".bak");
        EXPECT_EQ(stop->status(), static_cast<int>(c.error));
        EXPECT_EQ(std::string(stop->what()), report(c.error, "cannot replace " + plan()) +
                                                 "\r\nThe new plan is kept in " + temporary +
                                                 " and the old one in " + backup + ".");
        EXPECT_FALSE(fs::exists(plan()));
        EXPECT_EQ(contents(temporary), new_plan);
        EXPECT_EQ(contents(backup), old_plan);
        EXPECT_EQ(others().size(), 2u);
        break;
      }
    }
  }
}

// Nor does the control handler remove the only copy of the new plan.
TEST_F(plan_replace, the_only_copy_of_a_plan_is_left_to_the_user_when_the_program_is_ended) {
  put(plan(), old_plan);
  EXPECT_EXIT(
      {
        fake.replace_failures = fake.move_failures = -1;
        fake.replace_error = ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
        fake.replace_moves_old_plan = true;
        fake.move_error = ERROR_NETNAME_DELETED;  // no wait changes it
        if (!write(swapped()).has_value()) ::ExitProcess(1);
        remove_leftovers_for_exit();
        ::ExitProcess(STATUS_CONTROL_C_EXIT);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_EQ(contents(other_ending(".tmp")), new_plan);
  EXPECT_EQ(contents(other_ending(".bak")), old_plan);
}

// The in-place write reserves room first; a shorter plan over a longer file
// whose allocation reads below its end (compressed, sparse) must not cut it.
TEST_F(plan_replace, the_in_place_reserve_never_cuts_the_old_plan) {
  struct reserve_case {
    const char* name;
    std::int64_t allocated;  // as the query reports it, for a 20,000-byte file
    std::size_t wanted;
    std::vector<std::int64_t> asked;
  };
  const reserve_case cases[] = {
      {"shorter_plan_room_there", 20480, 13603, {}},
      {"longer_plan", 20480, 30000, {30000}},
      {"shorter_plan_in_a_sparse_file", 4096, 13603, {20000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(plan(), std::string(20000, 'o'));
    fake = fake_windows{};
    FILE_STANDARD_INFO info{};
    info.EndOfFile.QuadPart = 20000;
    info.AllocationSize.QuadPart = c.allocated;
    fake.standard_info = info;
    win32_plan_file_ops ops(swapped());
    std::uint64_t length = 0;
    ASSERT_EQ(ops.open_in_place(plan(), length), 0);
    EXPECT_EQ(length, 20000u);
    const int error = ops.reserve(c.wanted);
    EXPECT_TRUE(error == 0 || ops.cannot_reserve(error)) << error;
    EXPECT_EQ(ops.close(), 0);
    EXPECT_EQ(fake.allocations, c.asked);
    EXPECT_EQ(fs::file_size(plan()), 20000u);
  }
}

}  // namespace
}  // namespace versewright
