// The Windows plan file swept as the POSIX program's system calls are
// (tests/e2e/fault_sweep_test.cpp): every Win32 call of a whole write, taken
// from file_calls.h's table, made to fail in turn with each error Windows gives
// for it, on real files, and every write judged by the same promise: the
// plan's name holds the old plan or the new one byte for byte (or, for a first
// plan, nothing), nothing else is left but what the report names, a report
// that says the old plan stands is true, and only a write that stops nowhere
// has the new plan in place. Four scenes: a first plan, a replace, and writes
// in place (a plan with a second name) over a shorter and a longer old plan.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/plan_file/windows/file_calls.h"
#include "console/plan_file/windows/windows_file.h"
#include "console/stop.h"

namespace versewright {
namespace {

namespace fs = std::filesystem;

// ==== The table, counted and failed ====

// Every call of the table a write makes, in order, as "name" or
// "name/what it asks" where the errors depend on that; and the one call to
// fail, with its error.
struct sweep_state {
  std::vector<std::string> calls;
  std::size_t fail_at = static_cast<std::size_t>(-1);
  DWORD error = 0;
};
sweep_state sweep;

// Notes the call and says whether it is the one to fail (its error then set).
bool failing(const std::string& call) {
  const bool now = sweep.calls.size() == sweep.fail_at;
  sweep.calls.push_back(call);
  if (now) ::SetLastError(sweep.error);
  return now;
}

BOOL WINAPI swept_replace(LPCWSTR target, LPCWSTR source, LPCWSTR backup, DWORD flags, LPVOID exclude,
                          LPVOID reserved) {
  if (!failing("replace_file")) return ::ReplaceFileW(target, source, backup, flags, exclude, reserved);
  // This error says the old plan was moved to the backup name first.
  if (sweep.error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) ::MoveFileExW(target, backup, 0);
  ::SetLastError(sweep.error);
  return FALSE;
}
BOOL WINAPI swept_move(LPCWSTR from, LPCWSTR to, DWORD flags) {
  return failing("move_file") ? FALSE : ::MoveFileExW(from, to, flags);
}
BOOL WINAPI swept_delete(LPCWSTR name) { return failing("delete_file") ? FALSE : ::DeleteFileW(name); }
HANDLE WINAPI swept_create(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                           DWORD flags, HANDLE model) {
  const char* const what = disposition == CREATE_NEW ? "create_file/new" : "create_file";
  if (failing(what)) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(name, access, share, security, disposition, flags, model);
}
DWORD WINAPI swept_attributes(LPCWSTR name) {
  return failing("get_attributes") ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(name);
}
BOOL WINAPI swept_get_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS what, LPVOID info, DWORD size) {
  return failing("get_information") ? FALSE : ::GetFileInformationByHandleEx(file, what, info, size);
}
BOOL WINAPI swept_set_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS what, LPVOID info, DWORD size) {
  const char* const call = what == FileAllocationInfo ? "set_information/allocation" : "set_information";
  return failing(call) ? FALSE : ::SetFileInformationByHandle(file, what, info, size);
}
BOOL WINAPI swept_handle_information(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
  return failing("get_handle_information") ? FALSE : ::GetFileInformationByHandle(file, info);
}
DWORD WINAPI swept_file_type(HANDLE file) { return failing("get_file_type") ? FILE_TYPE_UNKNOWN : ::GetFileType(file); }
BOOL WINAPI swept_file_size(HANDLE file, PLARGE_INTEGER size) {
  return failing("get_file_size") ? FALSE : ::GetFileSizeEx(file, size);
}
BOOL WINAPI swept_file_pointer(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD from) {
  return failing("set_file_pointer") ? FALSE : ::SetFilePointerEx(file, to, at, from);
}
BOOL WINAPI swept_read(HANDLE file, LPVOID bytes, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
  return failing("read_file") ? FALSE : ::ReadFile(file, bytes, size, got, overlapped);
}
BOOL WINAPI swept_write(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  return failing("write_file") ? FALSE : ::WriteFile(file, bytes, size, written, overlapped);
}
BOOL WINAPI swept_end_of_file(HANDLE file) { return failing("set_end_of_file") ? FALSE : ::SetEndOfFile(file); }
BOOL WINAPI swept_flush(HANDLE file) { return failing("flush_file") ? FALSE : ::FlushFileBuffers(file); }
BOOL WINAPI swept_close(HANDLE file) {
  // A failed close leaves no handle either.
  if (!failing("close_handle")) return ::CloseHandle(file);
  ::CloseHandle(file);
  ::SetLastError(sweep.error);
  return FALSE;
}
// The pauses between tries are noted by nothing and waited by nobody.
void WINAPI swept_sleep(DWORD) {}

win32_file_calls swept_calls() {
  win32_file_calls calls;
  calls.replace_file = swept_replace;
  calls.move_file = swept_move;
  calls.delete_file = swept_delete;
  calls.create_file = swept_create;
  calls.get_attributes = swept_attributes;
  calls.get_information = swept_get_information;
  calls.set_information = swept_set_information;
  calls.get_handle_information = swept_handle_information;
  calls.get_file_type = swept_file_type;
  calls.get_file_size = swept_file_size;
  calls.set_file_pointer = swept_file_pointer;
  calls.read_file = swept_read;
  calls.write_file = swept_write;
  calls.set_end_of_file = swept_end_of_file;
  calls.flush_file = swept_flush;
  calls.close_handle = swept_close;
  calls.sleep = swept_sleep;
  return calls;
}

// The errors Windows gives for each call: another program's handle or lock,
// a refusal, a full disk or a failing device or network, a view mapped.
std::vector<DWORD> errors_for(const std::string& call) {
  if (call == "replace_file") {
    return {ERROR_UNABLE_TO_MOVE_REPLACEMENT, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, ERROR_UNABLE_TO_REMOVE_REPLACED,
            ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED};
  }
  if (call == "move_file" || call == "delete_file" || call == "create_file") {
    return {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED};
  }
  if (call == "create_file/new") return {ERROR_FILE_EXISTS, ERROR_ACCESS_DENIED, ERROR_DISK_FULL};
  if (call == "get_attributes") return {ERROR_ACCESS_DENIED, ERROR_BAD_NETPATH};
  if (call == "set_information/allocation") return {ERROR_DISK_FULL, ERROR_INVALID_PARAMETER};
  if (call == "set_information") return {ERROR_ACCESS_DENIED};
  if (call == "read_file") return {ERROR_READ_FAULT, ERROR_LOCK_VIOLATION};
  if (call == "write_file") return {ERROR_DISK_FULL, ERROR_WRITE_FAULT, ERROR_LOCK_VIOLATION};
  if (call == "set_end_of_file") return {ERROR_USER_MAPPED_FILE, ERROR_DISK_FULL};
  if (call == "flush_file") return {ERROR_WRITE_FAULT, ERROR_NETNAME_DELETED};
  if (call == "close_handle") return {ERROR_INVALID_HANDLE};
  // get_information, get_handle_information, get_file_type, get_file_size,
  // set_file_pointer: what a file system that cannot answer says.
  return {ERROR_INVALID_FUNCTION};
}

// ==== The scenes ====

struct scene {
  const char* name;
  std::size_t old_size;  // bytes of the old plan, or none
  bool second_name;      // written in place from the start
};

constexpr std::size_t no_old_plan = static_cast<std::size_t>(-1);

void PrintTo(const scene& each, std::ostream* os) { *os << each.name; }

const std::string new_plan(13603, 'n');

std::string old_plan_of(const scene& each) { return std::string(each.old_size, 'o'); }

class windows_file_sweep : public testing::TestWithParam<scene> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vw_file_calls_sweep_" + std::to_string(::GetCurrentProcessId()) + "_" +
                                        GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string plan() const { return (dir_ / "Reading_Schedule.txt").string(); }
  std::string second_name() const { return (dir_ / "second name.txt").string(); }
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The directory as the scene starts it.
  ::testing::AssertionResult start() const {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    const scene& each = GetParam();
    if (each.old_size == no_old_plan) return ::testing::AssertionSuccess();
    std::ofstream(plan(), std::ios::binary) << old_plan_of(each);
    if (each.second_name && !::CreateHardLinkA(second_name().c_str(), plan().c_str(), nullptr)) {
      return ::testing::AssertionFailure() << "no hard link here: error " << ::GetLastError();
    }
    return ::testing::AssertionSuccess();
  }

  // The write, failed at the `at`th call with `error` (none: a clean write):
  // what it stopped with, if it did.
  std::optional<program_stop> write(std::size_t at, DWORD error) const {
    sweep.calls.clear();
    sweep.fail_at = at;
    sweep.error = error;
    try {
      windows_write_file(plan(), new_plan, swept_calls());
    } catch (const program_stop& stop) {
      return stop;
    }
    return std::nullopt;
  }

  // Empty when the write kept every promise; otherwise what it broke.
  std::string broken_promises(const std::optional<program_stop>& stop) const {
    const scene& each = GetParam();
    std::ostringstream out;
    const std::string report = stop ? stop->what() : "";
    const bool plan_there = fs::exists(plan());
    const std::string now = plan_there ? contents(plan()) : "";
    const bool old_kept = each.old_size == no_old_plan ? !plan_there : plan_there && now == old_plan_of(each);
    const bool new_made = plan_there && now == new_plan;
    // The report names the plan's name as holding neither plan only after a
    // replace that stopped halfway, and says where the plans are then.
    const bool said_where = report.find("The new plan is kept in") != std::string::npos;
    if (!old_kept && !new_made && !said_where) {
      out << "  the plan is neither the old one nor the new one (" << now.size() << " bytes)\n";
    }
    if (!stop && !new_made) out << "  the write stopped nowhere without the new plan\n";
    if (report.find("still holds the old plan") != std::string::npos && !(plan_there && now == old_plan_of(each))) {
      out << "  the report says the old plan stands, and it does not\n";
    }
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name == "Reading_Schedule.txt" || (each.second_name && name == "second name.txt")) continue;
      if (report.find(name) == std::string::npos) out << "  " << name << " is left, and the report does not name it\n";
    }
    if (each.second_name && plan_there && contents(second_name()) != now) {
      out << "  the plan's second name no longer shows the plan: it was replaced, not written in place\n";
    }
    const bool faulted = sweep.fail_at != static_cast<std::size_t>(-1);
    if (faulted && sweep.calls.size() <= sweep.fail_at) out << "  the fault never happened\n";
    return out.str();
  }

  fs::path dir_;
};

TEST_P(windows_file_sweep, every_call_failed_in_turn_leaves_a_whole_plan) {
  ASSERT_TRUE(start());
  const std::optional<program_stop> clean = write(static_cast<std::size_t>(-1), 0);
  ASSERT_FALSE(clean.has_value()) << clean->what();
  ASSERT_EQ(broken_promises(clean), "");
  const std::vector<std::string> calls = sweep.calls;
  ASSERT_FALSE(calls.empty());

  std::size_t cases = 0;
  for (std::size_t at = 0; at < calls.size(); ++at) {
    for (const DWORD error : errors_for(calls[at])) {
      ASSERT_TRUE(start());
      const std::optional<program_stop> stop = write(at, error);
      ++cases;
      EXPECT_EQ(broken_promises(stop), "")
          << "call " << at + 1 << " of " << calls.size() << " (" << calls[at] << ") failing with " << error << ": "
          << (stop ? stop->what() : std::string("no stop"));
    }
  }
  std::cout << GetParam().name << ": " << calls.size() << " calls, " << cases << " cases\n";
}

INSTANTIATE_TEST_SUITE_P(scenes, windows_file_sweep,
                         testing::Values(scene{"first_plan", no_old_plan, false}, scene{"replace", 5000, false},
                                         scene{"in_place_over_a_shorter_plan", 5000, true},
                                         scene{"in_place_over_a_longer_plan", 20000, true}),
                         [](const testing::TestParamInfo<scene>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace versewright
