// The plan file on a real Windows file system (under Wine in CI): exact bytes,
// the old plan kept through every failure, and the existence test.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/stop.h"
#include "console/windows/win32_error.h"
#include "console/windows/windows_file.h"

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

  fs::path dir_;
};

std::optional<program_stop> stop_of(file_system& files, const std::string& name, std::string_view text) {
  try {
    write_plan_file(files, name, text);
  } catch (const program_stop& stop) {
    return stop;
  }
  return std::nullopt;
}

TEST_F(windows_file, writes_the_bytes_as_given_over_a_longer_old_plan) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, std::string(20000, 'x'));
  // Bare "\n", Ctrl-Z and NUL go through untouched: nothing here is text mode.
  const std::string text("a\r\nb\nc\x1a" "d\0e\r\n", 12);
  write_plan_file(win32_file_system(), name, text);
  EXPECT_EQ(contents(name), text);
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

TEST_F(windows_file, creates_a_missing_plan) {
  const std::string name = path("Reading_Schedule.txt");
  write_plan_file(win32_file_system(), name, "plan\r\n");
  EXPECT_EQ(contents(name), "plan\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

TEST_F(windows_file, a_directory_in_the_way_stops_with_access_denied) {
  const std::string name = path("Reading_Schedule.txt");
  fs::create_directory(name);
  const auto stop = stop_of(win32_file_system(), name, "text");
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status(), 5);
  EXPECT_EQ(std::string(stop->what()), "Runtime error 5: cannot create " + name + ": " + win32_error_text(5));
  EXPECT_TRUE(fs::is_directory(name));
  EXPECT_TRUE(fs::is_empty(name));
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

TEST_F(windows_file, a_read_only_old_plan_is_left_as_it_was) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  ASSERT_TRUE(::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE probe = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    GTEST_SKIP() << "this file system lets a read-only file be written (Wine run by root does)";
  }
  const auto stop = stop_of(win32_file_system(), name, "new plan\r\n");
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status(), 5);
  EXPECT_EQ(std::string(stop->what()), "Runtime error 5: cannot replace " + name + ": " + win32_error_text(5));
  EXPECT_EQ(contents(name), old_plan);
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

// ---- Every step failing in turn ------------------------------------------------

// The real file system, but one chosen step fails with a chosen error, and
// what the rule asked for is noted.
class failing_files final : public file_system {
 public:
  failing_files(std::optional<plan_file_step> fail_at, unsigned long error, std::optional<entry> seen_as = {})
      : fail_at_(fail_at), error_(error), seen_as_(seen_as) {}

  entry look_up(const std::wstring& name) override { return seen_as_ ? *seen_as_ : real_.look_up(name); }
  handle create(const std::wstring& name) override {
    created.push_back(name);
    if (fails(plan_file_step::create)) return nullptr;
    return real_.create(name);
  }
  bool write(handle file, std::string_view bytes) override {
    return !fails(plan_file_step::write) && real_.write(file, bytes);
  }
  bool flush(handle file) override { return !fails(plan_file_step::flush) && real_.flush(file); }
  bool close(handle file) override {
    ++closes;
    const bool closed = real_.close(file);  // really closed either way, as CloseHandle does
    return !fails(plan_file_step::close) && closed;
  }
  bool replace(const std::wstring& from, const std::wstring& to) override {
    ++replaces;
    return !fails(plan_file_step::replace) && real_.replace(from, to);
  }
  bool remove(const std::wstring& name) override { return real_.remove(name); }
  unsigned long last_error() override { return failed_ ? error_ : real_.last_error(); }

  std::vector<std::wstring> created;
  int closes = 0;
  int replaces = 0;

 private:
  bool fails(plan_file_step step) {
    if (fail_at_ != step) return false;
    failed_ = true;
    return true;
  }

  file_system& real_ = win32_file_system();
  std::optional<plan_file_step> fail_at_;
  unsigned long error_;
  std::optional<entry> seen_as_;
  bool failed_ = false;
};

TEST_F(windows_file, a_failure_at_any_step_keeps_the_old_plan_and_leaves_no_temporary_file) {
  struct step_case {
    plan_file_step step;
    unsigned long error;
    int status;
    const char* what;
  };
  const step_case cases[] = {
      {plan_file_step::create, ERROR_ACCESS_DENIED, 5, "cannot create"},
      {plan_file_step::write, ERROR_DISK_FULL, 101, "cannot write"},
      {plan_file_step::flush, ERROR_WRITE_FAULT, 101, "cannot write"},
      {plan_file_step::close, ERROR_INVALID_HANDLE, 101, "cannot close"},
      {plan_file_step::replace, ERROR_SHARING_VIOLATION, 32, "cannot replace"},
  };
  const std::string name = path("Reading_Schedule.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what + std::string(", error ") + std::to_string(c.error));
    put(name, old_plan);
    failing_files files(c.step, c.error);
    const auto stop = stop_of(files, name, std::string(13603, 'p'));
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), c.status);
    EXPECT_EQ(std::string(stop->what()), "Runtime error " + std::to_string(c.status) + ": " + c.what + " " + name +
                                             ": " + win32_error_text(c.error));
    EXPECT_EQ(contents(name), old_plan);
    EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
    // The new text went to a file beside the plan, never to the plan itself.
    ASSERT_EQ(files.created.size(), 1u);
    EXPECT_NE(files.created[0], fs::path(name).wstring());
    EXPECT_EQ(fs::path(files.created[0]).parent_path(), dir_);
    EXPECT_EQ(files.closes, c.step == plan_file_step::create ? 0 : 1) << "the temporary file is closed once";
  }
}

TEST_F(windows_file, what_is_not_a_plain_file_is_written_in_place) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  failing_files files(std::nullopt, 0, file_system::entry::other);
  write_plan_file(files, name, "new plan\r\n");
  EXPECT_EQ(contents(name), "new plan\r\n");
  ASSERT_EQ(files.created.size(), 1u);
  EXPECT_EQ(files.created[0], fs::path(name).wstring());
  EXPECT_EQ(files.replaces, 0);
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
