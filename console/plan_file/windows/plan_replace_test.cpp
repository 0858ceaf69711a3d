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
#include "console/exit_cleanups.h"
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
  // Probes for another program's handle (DELETE access, nothing shared) that
  // find one.
  int held_probes = 0;
  // Names ending so may not be deleted: every DELETE-access open of one is
  // refused, as in a folder that grants writing but not deleting.
  std::vector<std::wstring> undeletable;
  int temporaries_made = 0;  // CREATE_NEW opens of files that are not to go on their own
  // A scanner opens each probe as it goes, so its name stays pending deletion
  // a while and any new file under it is refused (ERROR_ACCESS_DENIED).
  bool probes_stay_pending = false;
  std::vector<std::wstring> pending;
  // Once a replace has failed, the plan's name cannot be looked at (a share
  // that drops for a moment).
  bool plan_unseen_after_a_failed_replace = false;
  bool replace_failed = false;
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
  fake.replace_failed = true;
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

HANDLE WINAPI fake_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model) {
  if (disposition == CREATE_NEW &&
      std::find(fake.pending.begin(), fake.pending.end(), std::wstring(name)) != fake.pending.end()) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (disposition == CREATE_NEW && (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0 && fake.probes_stay_pending) {
    fake.pending.emplace_back(name);
  }
  if (disposition == CREATE_NEW && (flags & FILE_FLAG_DELETE_ON_CLOSE) == 0) ++fake.temporaries_made;
  if (disposition == OPEN_EXISTING && (access & DELETE) != 0) {
    if (std::any_of(fake.undeletable.begin(), fake.undeletable.end(),
                    [name](const std::wstring& suffix) { return ends_with(name, suffix); })) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (share == 0 && fails(fake.held_probes)) {
      ::SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  return ::CreateFileW(name, access, share, security, disposition, flags, model);
}

DWORD WINAPI fake_get_attributes(LPCWSTR name) {
  if (fake.plan_unseen_after_a_failed_replace && fake.replace_failed && ends_with(name, L"Reading_Schedule.txt")) {
    ::SetLastError(ERROR_BAD_NETPATH);
    return INVALID_FILE_ATTRIBUTES;
  }
  return ::GetFileAttributesW(name);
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
  calls.create_file = fake_create_file;
  calls.get_attributes = fake_get_attributes;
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

  // A table's row starts afresh: the old plan alone in the directory, and
  // every replace failing with `replace_error`.
  void start_row(DWORD replace_error) {
    for (const auto& [name, bytes] : others()) fs::remove(dir_ / name);
    put(plan(), old_plan);
    fake = fake_windows{};
    fake.replace_failures = -1;
    fake.replace_error = replace_error;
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
  // Denied while a probe finds another program's handle on a file.
  fake_windows replace_denied = replace_held;
  replace_denied.replace_failures = 2;
  replace_denied.replace_error = ERROR_ACCESS_DENIED;
  replace_denied.held_probes = 2;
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

// Which file stands at `name` (its volume and index), to tell a replace from
// a write in place.
std::pair<DWORD, std::uint64_t> identity_of(const std::string& name) {
  HANDLE file = ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  if (file != INVALID_HANDLE_VALUE) {
    ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
  }
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The probe that asks whether new files here may be deleted goes as its handle
// closes; a scanner that opens it meanwhile leaves its name pending deletion,
// refused to any new file. The temporary file has names of its own, so the
// plan is still replaced, not written in place.
TEST_F(plan_replace, a_probe_a_scanner_holds_leaves_the_temporary_files_name_free) {
  put(plan(), old_plan);
  const auto before = identity_of(plan());
  fake.probes_stay_pending = true;
  const auto stop = write(swapped());
  EXPECT_FALSE(stop.has_value()) << stop->what();
  EXPECT_EQ(contents(plan()), new_plan);
  EXPECT_TRUE(others().empty()) << others().front().first;
  EXPECT_EQ(fake.pending.size(), 1u) << "no probe was made";
  EXPECT_EQ(fake.temporaries_made, 1) << "written in place: the temporary file's name was the probe's";
  EXPECT_NE(identity_of(plan()), before) << "written in place, not replaced";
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

// The replace fails for good and the plan would go in place, but the temporary
// file is held for good too: the run stops before the plan is touched, the old
// plan as it was and the whole new one in the file the report names.
TEST_F(plan_replace, a_temporary_file_that_will_not_go_stops_before_the_plan_is_touched) {
  struct held_case {
    const char* name;
    DWORD replace_error;
    std::vector<DWORD> pauses;
  };
  const held_case cases[] = {
      // The holder never lets go: the replace's tries, then the removal's.
      {"held_for_good", ERROR_SHARING_VIOLATION, twice(every_pause)},
      // Denied with nothing seen holding the files: only the removal waits.
      {"denied_for_good", ERROR_ACCESS_DENIED, every_pause},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_row(c.replace_error);
    fake.delete_failures = -1;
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
    EXPECT_EQ(fake.pauses, c.pauses);
  }
}

// Wherever the replace fails with the old plan under its name still, after the
// tries that fit, the temporary file goes and the plan is written in place, as
// a plain create-or-truncate would have written it. A folder that lets this
// user write but not delete is found before any temporary file is made.
TEST_F(plan_replace, a_replace_that_fails_for_good_writes_the_plan_in_place) {
  struct refusal_case {
    const char* name;
    DWORD error;
    std::vector<std::wstring> undeletable;
    int temporaries_made;
    std::vector<DWORD> pauses;
  };
  const refusal_case cases[] = {
      // An editor holding the old plan, sharing reading and writing.
      {"held_for_good", ERROR_SHARING_VIOLATION, {}, 1, every_pause},
      // What a share that cannot replace may say: nothing to wait for.
      {"not_supported", ERROR_NOT_SUPPORTED, {}, 1, {}},
      {"invalid_parameter", ERROR_INVALID_PARAMETER, {}, 1, {}},
      {"invalid_function", ERROR_INVALID_FUNCTION, {}, 1, {}},
      {"unable_to_move_replacement_persisting", ERROR_UNABLE_TO_MOVE_REPLACEMENT, {}, 1, every_pause},
      // Nobody holds either file: no wait changes the refusal.
      {"access_denied_for_good", ERROR_ACCESS_DENIED, {}, 1, {}},
      // Neither the plan nor a new file may be deleted: no temporary file.
      {"access_denied_delete_refused", ERROR_ACCESS_DENIED, {L".txt", L".tmp", L".probe"}, 0, {}},
      // The plan may be deleted, a new file in its folder may not by name:
      // found with a probe that goes when its handle closes.
      {"access_denied_temporary_undeletable", ERROR_ACCESS_DENIED, {L".tmp", L".probe"}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_row(c.error);
    fake.undeletable = c.undeletable;
    // Nor does a removal by name.
    if (!c.undeletable.empty()) {
      fake.delete_failures = -1;
      fake.delete_error = ERROR_ACCESS_DENIED;
    }
    const auto stop = write(swapped());
    EXPECT_FALSE(stop.has_value()) << stop->what();
    EXPECT_EQ(contents(plan()), new_plan);
    EXPECT_TRUE(others().empty()) << others().front().first;
    EXPECT_EQ(fake.temporaries_made, c.temporaries_made);
    EXPECT_EQ(fake.pauses, c.pauses);
  }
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
        remove_leftovers_for_exit(ctrl_c_step_bound_ms, true);  // what the handler does, the lock over
        ::ExitProcess(STATUS_CONTROL_C_EXIT);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_EQ(contents(plan()), old_plan);
  EXPECT_TRUE(others().empty()) << others().front().first;
}

// ReplaceFileW stopped halfway. ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 has moved
// the old plan to the backup name; _MOVE_REPLACEMENT may have too (without a
// backup name it removes the old plan), or may have left both names as they
// were. The new plan goes into place, or else the old one back and the new
// one over it in place; a plan with no other copy is never removed, nor one
// whose other copy cannot be seen.
TEST_F(plan_replace, a_replace_stopped_halfway_puts_each_plan_where_it_belongs) {
  enum class ends { new_plan_in_place, both_kept };
  struct halfway_case {
    const char* name;
    DWORD error;
    bool old_plan_moved;
    int move_failures;
    bool only_the_new_plan_sticks;
    ends result;
    std::vector<DWORD> pauses;
    bool plan_unseen = false;
  };
  const halfway_case cases[] = {
      {"moved_2_then_the_new_plan_moves_in", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, 0, false, ends::new_plan_in_place, {}},
      {"moved_then_the_new_plan_moves_in", ERROR_UNABLE_TO_MOVE_REPLACEMENT, true, 0, false, ends::new_plan_in_place, {}},
      // The new plan held a moment longer: its move waits too.
      {"moved_2_then_the_new_plan_a_moment_later", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, 2, true,
       ends::new_plan_in_place, first_pauses(2)},
      // The new plan stuck for good: the old one goes back, the new one over
      // it in place.
      {"moved_2_then_the_old_plan_back", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, -1, true, ends::new_plan_in_place,
       every_pause},
      {"moved_then_the_old_plan_back", ERROR_UNABLE_TO_MOVE_REPLACEMENT, true, -1, true, ends::new_plan_in_place,
       every_pause},
      // Nothing moves at all: both plans kept, and the report says where.
      {"moved_2_and_nothing_moves", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, -1, false, ends::both_kept,
       twice(every_pause)},
      // Nor is the backup removed when the plan's name cannot be looked at: it
      // may be empty, and the backup the old plan's only copy.
      {"moved_2_nothing_moves_and_the_plans_name_unseen", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, -1, false,
       ends::both_kept, twice(every_pause), true},
      // Both names as they were: tried again like any lock, then written in place.
      {"names_kept", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, 0, false, ends::new_plan_in_place, every_pause},
      {"names_kept_2", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, false, 0, false, ends::new_plan_in_place, every_pause},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_row(c.error);
    fake.replace_moves_old_plan = c.old_plan_moved;
    fake.move_failures = c.move_failures;
    fake.move_error = ERROR_SHARING_VIOLATION;
    fake.only_the_new_plan_sticks = c.only_the_new_plan_sticks;
    fake.plan_unseen_after_a_failed_replace = c.plan_unseen;
    const auto stop = write(swapped());
    EXPECT_EQ(fake.pauses, c.pauses);
    switch (c.result) {
      case ends::new_plan_in_place:
        EXPECT_FALSE(stop.has_value()) << stop->what();
        EXPECT_EQ(contents(plan()), new_plan);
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
        remove_leftovers_for_exit(ctrl_c_step_bound_ms, true);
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
    std::optional<std::uint64_t> length;
    ASSERT_EQ(ops.open_in_place(plan(), length), 0);
    EXPECT_EQ(length, std::optional<std::uint64_t>(20000));
    const int error = ops.reserve(c.wanted);
    EXPECT_TRUE(error == 0 || ops.cannot_reserve(error)) << error;
    EXPECT_EQ(ops.close(), 0);
    EXPECT_EQ(fake.allocations, c.asked);
    EXPECT_EQ(fs::file_size(plan()), 20000u);
  }
}

}  // namespace
}  // namespace versewright
