// The plan file on a real Windows file system (under Wine in CI): exact bytes,
// the old plan kept through every failure, temporary names no two runs share,
// the replace keeping what the old plan had, the temporary file gone (and a plan
// written in place whole) when Ctrl-C ends the program, and the existence test.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/plan_file/plan_file_writer.h"
#include "console/stop.h"
#include "console/exit_cleanups.h"
#include "console/plan_file/windows/leftover_file.h"
#include "console/windows/win32_error.h"
#include "console/plan_file/windows/windows_file.h"

namespace versewright {
namespace {

namespace fs = std::filesystem;

const std::string old_plan = "an earlier plan\r\n";

// Each test works in a fresh directory of its own.
class windows_file : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vw_windows_file_" + std::to_string(::GetCurrentProcessId()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // Names in the directory, so a temporary file left behind shows.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }

  // For a death test: its child runs the test again from its start, in a
  // process (and so a directory) of its own, and finds the parent's directory
  // in the environment variable `variable`. The plan's name there, and whether
  // this is the child.
  struct plan_for_the_child {
    bool in_child;
    std::string name;
  };
  plan_for_the_child plan_shared_with_the_child(const char* variable) const {
    char inherited[MAX_PATH] = {};
    const bool in_child = ::GetEnvironmentVariableA(variable, inherited, MAX_PATH) > 0;
    const fs::path where = in_child ? fs::path(inherited) : dir_;
    // Without it the child would work in a directory of its own, which the
    // test's checks never look at.
    if (!in_child) {
      EXPECT_TRUE(::SetEnvironmentVariableA(variable, where.string().c_str()));
    }
    return {in_child, (where / "Reading_Schedule.txt").string()};
  }

  fs::path dir_;
};

std::optional<program_stop> stop_of(plan_file_ops& ops, const std::string& name, std::string_view text) {
  try {
    write_plan_file(ops, name, text);
  } catch (const program_stop& stop) {
    return stop;
  }
  return std::nullopt;
}

std::optional<program_stop> stop_of(const std::string& name, std::string_view text) {
  win32_plan_file_ops ops;
  return stop_of(ops, name, text);
}

TEST_F(windows_file, writes_the_bytes_as_given_over_a_longer_old_plan) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, std::string(20000, 'x'));
  // Bare "\n", Ctrl-Z and NUL go through untouched: nothing here is text mode.
  const std::string text("a\r\nb\nc\x1a" "d\0e\r\n", 12);
  windows_write_file(name, text);
  EXPECT_EQ(contents(name), text);
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

TEST_F(windows_file, creates_a_missing_plan) {
  const std::string name = path("Reading_Schedule.txt");
  windows_write_file(name, "plan\r\n");
  EXPECT_EQ(contents(name), "plan\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

TEST_F(windows_file, a_directory_in_the_way_stops_with_access_denied) {
  const std::string name = path("Reading_Schedule.txt");
  fs::create_directory(name);
  const auto stop = stop_of(name, "text");
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status(), 5);
  EXPECT_EQ(std::string(stop->what()), "Runtime error 5: cannot create " + name + ": " + win32_error_text(5));
  EXPECT_TRUE(fs::is_directory(name));
  EXPECT_TRUE(fs::is_empty(name));
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

// As a create over it was: refused where this user may not write it. Wine run
// by root lets a read-only file be written, as Linux lets root; its ReplaceFileW
// still refuses, so there the plan is written in place, read-only as it was.
TEST_F(windows_file, a_read_only_old_plan_is_refused_where_it_may_not_be_written) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  ASSERT_TRUE(::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE probe = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool writable = probe != INVALID_HANDLE_VALUE;
  if (writable) ::CloseHandle(probe);
  const auto stop = stop_of(name, "new plan\r\n");
  if (writable) {
    EXPECT_FALSE(stop.has_value()) << stop->what();
    EXPECT_EQ(contents(name), "new plan\r\n");
    EXPECT_NE(::GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  } else {
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), 5);
    EXPECT_EQ(std::string(stop->what()), "Runtime error 5: cannot create " + name + ": " + win32_error_text(5));
    EXPECT_EQ(contents(name), old_plan);
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

TEST_F(windows_file, a_replaced_plan_keeps_the_old_files_attributes) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  ASSERT_TRUE(::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  windows_write_file(name, "new plan\r\n");
  EXPECT_EQ(contents(name), "new plan\r\n");
  EXPECT_NE(::GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

// The program names its plan relative to the working directory.
TEST_F(windows_file, a_plan_named_relative_to_the_working_directory_is_replaced) {
  put(path("Reading_Schedule.txt"), old_plan);
  wchar_t before[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir_.c_str()));
  const auto stop = stop_of("Reading_Schedule.txt", "new plan\r\n");
  ::SetCurrentDirectoryW(before);
  EXPECT_FALSE(stop.has_value()) << stop->what();
  EXPECT_EQ(contents(path("Reading_Schedule.txt")), "new plan\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

TEST_F(windows_file, two_runs_at_once_never_share_a_temporary_file) {
  // In one process both get the same process id in their names: the second must
  // find the first's file there and take another name.
  const std::string name = path("Reading_Schedule.txt");
  win32_plan_file_ops first;
  win32_plan_file_ops second;
  std::string first_name;
  std::string second_name;
  ASSERT_EQ(first.create_temporary(name, {}, first_name), 0);
  ASSERT_EQ(first.write("first run's plan", 0), 0);
  ASSERT_EQ(first.close(), 0);
  ASSERT_EQ(second.create_temporary(name, {}, second_name), 0);
  ASSERT_EQ(second.close(), 0);
  EXPECT_NE(first_name, second_name);
  EXPECT_EQ(fs::path(second_name).parent_path(), dir_);
  EXPECT_EQ(contents(first_name), "first run's plan") << "the second run took over the first one's file";
  first.remove(first_name);
  second.remove(second_name);
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

// Ctrl-C, Ctrl-Break or a closed window while the temporary file is open: the
// control handler's removal, then the end the system gives the process.
TEST_F(windows_file, the_temporary_file_is_gone_when_ctrl_c_ends_the_program_mid_write) {
  const char* const variable = "VERSEWRIGHT_CTRL_C_TEST_DIR";
  const auto [in_child, name] = plan_shared_with_the_child(variable);
  if (!in_child) put(name, old_plan);
  EXPECT_EXIT(
      {
        win32_plan_file_ops ops;
        std::string temporary;
        if (ops.create_temporary(name, {}, temporary) != 0 || ops.write(std::string(13603, 'p'), 0) != 0 ||
            !fs::exists(temporary)) {
          ::ExitProcess(1);
        }
        remove_leftovers_for_exit(ctrl_c_step_bound_ms, true);  // what the handler does, the handle still open
        ::ExitProcess(STATUS_CONTROL_C_EXIT);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  ::SetEnvironmentVariableA(variable, nullptr);
  EXPECT_EQ(contents(name), old_plan);
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

// Ctrl-C while a plan is written in place over a longer one: the handler (on
// a thread of its own, as the system runs it) waits for the cut, so the file
// never ends as the new plan followed by the old one's tail.
TEST_F(windows_file, ctrl_c_waits_for_the_cut_of_a_plan_written_in_place) {
  const char* const variable = "VERSEWRIGHT_CTRL_C_IN_PLACE_DIR";
  const auto [in_child, name] = plan_shared_with_the_child(variable);
  const std::string new_plan(13603, 'p');
  if (!in_child) put(name, std::string(20000, 'o'));
  EXPECT_EXIT(
      {
        win32_plan_file_ops ops;
        std::optional<std::uint64_t> length;
        if (ops.open_in_place(name, length) != 0) ::ExitProcess(1);
        ops.hold_signals();
        std::thread handler([] {
          remove_leftovers_for_exit(ctrl_c_step_bound_ms, true);
          ::ExitProcess(STATUS_CONTROL_C_EXIT);
        });
        handler.detach();
        if (ops.write(new_plan, 0) != 0) ::ExitProcess(1);
        ::Sleep(300);  // the handler has long been waiting by now
        if (ops.truncate(new_plan.size()) != 0) ::ExitProcess(1);
        ops.release_signals();
        ::Sleep(INFINITE);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  ::SetEnvironmentVariableA(variable, nullptr);
  const std::string written = contents(name);
  EXPECT_EQ(written.size(), new_plan.size()) << "the old plan, or its tail after the new one";
  EXPECT_TRUE(written == new_plan);
}

TEST_F(windows_file, a_file_with_a_second_name_is_written_in_place) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  if (!::CreateHardLinkA(path("copy.txt").c_str(), name.c_str(), nullptr)) {
    GTEST_SKIP() << "this file system has no hard links";
  }
  windows_write_file(name, "new plan\r\n");
  // Both names still show the one file, now holding the new plan.
  EXPECT_EQ(contents(name), "new plan\r\n");
  EXPECT_EQ(contents(path("copy.txt")), "new plan\r\n");
}

// ---- A view another program has mapped ----------------------------------------

// A viewer holding the old plan open, sharing reading and writing, with a
// read-only view of it mapped.
class mapped_view {
 public:
  explicit mapped_view(const std::string& name) {
    file_ = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    mapping_ = ::CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ != nullptr) view_ = ::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
  }
  ~mapped_view() {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
    if (mapping_ != nullptr) ::CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
  }
  mapped_view(const mapped_view&) = delete;
  mapped_view& operator=(const mapped_view&) = delete;

  bool mapped() const { return view_ != nullptr; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
};

void WINAPI no_pause(DWORD) {}

// Windows refuses every cut of a file with a mapped view, and so a plain
// CREATE_ALWAYS of it (ERROR_USER_MAPPED_FILE). The plan ends as that create
// would: refused with its error, the old plan byte for byte, whether the new
// plan needs a cut or not, replaced or written in place. (The replace is
// refused too, the viewer sharing no deletion; its pauses are not waited here.)
TEST_F(windows_file, a_plan_a_viewer_has_mapped_ends_as_create_always_would) {
  struct mapped_case {
    const char* name;
    std::size_t old_size;  // the new plan has 13,603 bytes
    bool second_name;
  };
  const mapped_case cases[] = {
      {"longer_old_plan", 20000, false},
      {"longer_old_plan_with_a_second_name", 20000, true},
      {"shorter_old_plan", 5000, false},
      {"shorter_old_plan_with_a_second_name", 5000, true},
      {"old_plan_as_long", 13603, false},
  };
  const std::string name = path("Reading_Schedule.txt");
  win32_file_calls calls;
  calls.sleep = no_pause;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    const std::string old(c.old_size, 'o');
    put(name, old);
    if (c.second_name) {
      ASSERT_TRUE(::CreateHardLinkA(path("copy.txt").c_str(), name.c_str(), nullptr));
    }
    const mapped_view viewer(name);
    ASSERT_TRUE(viewer.mapped());
    HANDLE create_always = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD refused = create_always == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (create_always != INVALID_HANDLE_VALUE) ::CloseHandle(create_always);
    ASSERT_EQ(refused, static_cast<DWORD>(ERROR_USER_MAPPED_FILE)) << "the plain create";
    ASSERT_EQ(contents(name), old);

    std::optional<program_stop> stop;
    try {
      windows_write_file(name, std::string(13603, 'n'), calls);
    } catch (const program_stop& failure) {
      stop = failure;
    }
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), ERROR_USER_MAPPED_FILE);
    EXPECT_EQ(std::string(stop->what()),
              "Runtime error 1224: cannot create " + name + ": " + win32_error_text(ERROR_USER_MAPPED_FILE));
    EXPECT_TRUE(contents(name) == old) << "the old plan changed";
    EXPECT_EQ(listing().size(), c.second_name ? 2u : 1u) << "a temporary file was left behind";
  }
}

// ---- Every step failing in turn ------------------------------------------------

enum class failing_step { create, write, flush, close, replace };
using plan_step = plan_file_ops::step;

// The real Win32 operations, but one chosen step fails with a chosen error the
// first time it is taken (the temporary file's, in a replace), and what the
// rule asked for is noted.
class failing_ops final : public plan_file_ops {
 public:
  failing_ops(failing_step fail_at, int error) : fail_at_(fail_at), error_(error) {}

  existing look(const std::string& name) override { return real_.look(name); }
  int write_refusal(const std::string& name) override { return real_.write_refusal(name); }
  int create_refusal(const std::string& name) override { return real_.create_refusal(name); }
  int create_temporary(const std::string& name, const existing& old, std::string& temporary) override {
    if (failing(failing_step::create)) return error_;
    const int error = real_.create_temporary(name, old, temporary);
    created.push_back(temporary);
    return error;
  }
  int take_over(const existing& old) override { return real_.take_over(old); }
  int open_in_place(const std::string& name, std::optional<std::uint64_t>& length) override {
    created.push_back(name);
    return real_.open_in_place(name, length);
  }
  int reopen_in_place() override { return real_.reopen_in_place(); }
  int read(std::size_t size, std::string& bytes) override { return real_.read(size, bytes); }
  int reserve(std::size_t size) override { return real_.reserve(size); }
  int write(std::string_view text, std::uint64_t at) override {
    return failing(failing_step::write) ? error_ : real_.write(text, at);
  }
  int truncate(std::size_t size) override { return real_.truncate(size); }
  int sync() override { return failing(failing_step::flush) ? error_ : real_.sync(); }
  int close() override {
    ++closes;
    const int error = real_.close();  // really closed either way, as CloseHandle does
    return failing(failing_step::close) ? error_ : error;
  }
  int rename(const std::string& from, const std::string& to) override {
    return failing(failing_step::replace) ? error_ : real_.rename(from, to);
  }
  int remove(const std::string& name) noexcept override { return real_.remove(name); }
  void sync_directory(const std::string& name) noexcept override { real_.sync_directory(name); }
  std::string describe(int error) const override { return real_.describe(error); }
  bool may_write_in_place_after(plan_step at, int error) const override {
    return real_.may_write_in_place_after(at, error);
  }
  bool cannot_reserve(int error) const override { return real_.cannot_reserve(error); }
  bool cut_may_be_refused() const override { return real_.cut_may_be_refused(); }
  bool try_again_after(int error, unsigned tries) override { return real_.try_again_after(error, tries); }

  std::vector<std::string> created;
  int closes = 0;

 private:
  bool failing(failing_step now) {
    if (now != fail_at_ || failed_) return false;
    failed_ = true;
    return true;
  }

  win32_plan_file_ops real_;
  failing_step fail_at_;
  int error_;
  bool failed_ = false;
};

// A first plan whose text found no room (its write, flush or close failing)
// stops the run and leaves no file behind.
TEST_F(windows_file, a_failure_at_any_step_of_a_first_plan_stops_and_leaves_no_file) {
  struct step_case {
    failing_step fails;
    int error;
    int status;
    const char* what;
  };
  const step_case cases[] = {
      {failing_step::write, ERROR_DISK_FULL, 101, "cannot write"},
      {failing_step::flush, ERROR_WRITE_FAULT, 101, "cannot write"},
      {failing_step::close, ERROR_INVALID_HANDLE, 101, "cannot close"},
  };
  const std::string name = path("Reading_Schedule.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what + std::string(", error ") + std::to_string(c.error));
    failing_ops ops(c.fails, c.error);
    const auto stop = stop_of(ops, name, std::string(13603, 'p'));
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), c.status);
    EXPECT_EQ(std::string(stop->what()), "Runtime error " + std::to_string(c.status) + ": " + c.what + " " + name +
                                             ": " + win32_error_text(static_cast<unsigned long>(c.error)));
    EXPECT_EQ(listing(), std::vector<std::string>{});
    // The new text went to a file beside the plan, never to the plan itself.
    ASSERT_EQ(ops.created.size(), 1u);
    EXPECT_NE(ops.created[0], name);
    EXPECT_EQ(fs::path(ops.created[0]).parent_path(), dir_);
    EXPECT_EQ(ops.closes, 1) << "the temporary file is closed once";
  }
}

// A first plan whose move into its name is refused is written under the name
// itself, as a plain create would have made it, and nothing else is left.
TEST_F(windows_file, a_first_plan_whose_move_is_refused_is_written_in_place) {
  const std::string name = path("Reading_Schedule.txt");
  const std::string text(13603, 'p');
  failing_ops ops(failing_step::replace, ERROR_SHARING_VIOLATION);
  const auto stop = stop_of(ops, name, text);
  EXPECT_FALSE(stop.has_value()) << stop->what();
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
  EXPECT_TRUE(contents(name) == text);
}

// Where no temporary file can be made, or any step of the replace fails, with
// the old plan under its name still, the temporary file goes and the plan is
// written in place, as a plain create-or-truncate would have written it: a
// directory that takes no new file from us, a name too long for the file
// system, a disk with no room for a second copy, a replace another program's
// handle or the share refuses for good.
TEST_F(windows_file, a_replace_that_fails_over_an_old_plan_gives_way_to_writing_in_place) {
  struct in_place_case {
    failing_step fails;
    int error;
  };
  const in_place_case cases[] = {
      {failing_step::create, ERROR_ACCESS_DENIED},
      {failing_step::create, ERROR_PATH_NOT_FOUND},
      {failing_step::create, ERROR_SHARING_VIOLATION},
      {failing_step::create, ERROR_FILENAME_EXCED_RANGE},
      {failing_step::write, ERROR_DISK_FULL},
      {failing_step::flush, ERROR_WRITE_FAULT},
      {failing_step::close, ERROR_INVALID_HANDLE},
      {failing_step::replace, ERROR_SHARING_VIOLATION},
      {failing_step::replace, ERROR_NOT_SUPPORTED},
  };
  const std::string name = path("Reading_Schedule.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.fails)) + ", error " + std::to_string(c.error));
    put(name, old_plan);
    failing_ops ops(c.fails, c.error);
    const auto stop = stop_of(ops, name, "new plan\r\n");
    EXPECT_FALSE(stop.has_value()) << stop->what();
    EXPECT_EQ(contents(name), "new plan\r\n");
    EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
    ASSERT_FALSE(ops.created.empty());
    EXPECT_EQ(ops.created.back(), name);
    EXPECT_EQ(ops.created.size(), c.fails == failing_step::create ? 1u : 2u);
  }
}

// ---- Long names ----------------------------------------------------------------

TEST(long_name_form, every_full_name_in_the_form_without_a_length_limit) {
  struct form_case {
    std::wstring full;
    std::wstring expected;
  };
  const form_case cases[] = {
      {L"C:\\Users\\ana\\Reading_Schedule.txt", L"\\\\?\\C:\\Users\\ana\\Reading_Schedule.txt"},
      {L"\\\\server\\share\\Reading_Schedule.txt", L"\\\\?\\UNC\\server\\share\\Reading_Schedule.txt"},
      // Already so, or a device: as it is.
      {L"\\\\?\\C:\\Reading_Schedule.txt", L"\\\\?\\C:\\Reading_Schedule.txt"},
      {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\.\\CON", L"\\\\.\\CON"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(long_name_form(c.full), c.expected) << std::filesystem::path(c.full).string();
  }
}

// A plan whose full name is just short of MAX_PATH: a plain create writes it,
// and so must the replace, though its temporary and backup names are longer.
TEST_F(windows_file, a_plan_near_max_path_is_replaced_though_its_temporary_name_is_longer) {
  const std::size_t room = MAX_PATH - 1 - (dir_.wstring().size() + 1 + std::strlen("\\Reading_Schedule.txt"));
  ASSERT_GT(room, 8u) << dir_;
  const fs::path deep = dir_ / std::string(room, 'd');
  fs::create_directory(deep);
  const std::string name = (deep / "Reading_Schedule.txt").string();
  ASSERT_EQ(fs::absolute(name).wstring().size(), static_cast<std::size_t>(MAX_PATH - 1));
  put(name, old_plan);
  ASSERT_EQ(contents(name), old_plan) << "the plain create";
  const auto stop = stop_of(name, "new plan\r\n");
  EXPECT_FALSE(stop.has_value()) << stop->what();
  EXPECT_EQ(contents(name), "new plan\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1);
}

// ---- The existence test --------------------------------------------------------

TEST_F(windows_file, readable_only_for_something_that_opens_as_a_file) {
  EXPECT_FALSE(windows_file_readable(path("missing")));
  put(path("empty"), "");
  EXPECT_TRUE(windows_file_readable(path("empty")));
  fs::create_directory(path("folder"));
  EXPECT_FALSE(windows_file_readable(path("folder")));
}

TEST_F(windows_file, a_plan_open_in_another_program_still_counts) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  // An editor holding the file open for writing, letting others read and write.
  HANDLE editor = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(editor, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(windows_file_readable(name));
  ::CloseHandle(editor);
  // Held with no sharing at all, it cannot be opened, and so counts as no plan.
  HANDLE locked = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(windows_file_readable(name));
  ::CloseHandle(locked);
}

}  // namespace
}  // namespace versewright
