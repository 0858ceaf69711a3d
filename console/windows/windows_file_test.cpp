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
#include "console/plan_file_writer.h"
#include "console/windows/windows_file.h"

namespace versewright {
namespace {

namespace fs = std::filesystem;

const std::string old_plan = "an earlier plan\r\n";

// Each test works in a fresh directory of its own.
class windows_file : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's files. An id
    // used again may find an old directory, so it is emptied first.
    dir_ = fs::temp_directory_path() / ("vw_windows_file_" + std::to_string(::GetCurrentProcessId()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // DeleteFile refuses a read-only file, and a test may leave one, so attributes are reset
    // before the directory goes.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& name) {
    // Binary, so CR LF and Ctrl-Z come back as stored. A file that will not open reads as empty,
    // so this alone cannot tell a missing plan from an empty one; listing() can.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so no handle of the test's
    // own stands in the way of a later replace.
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

// Turns the stop that write_plan_file throws into a value to inspect; nullopt means it returned
// normally. Another kind of exception passes through and fails the test.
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

// The old plan is 20000 bytes and the new one 12, so a write that neither truncated nor replaced
// it would leave a tail of x. The length is given because the NUL would otherwise end the text
// after 8 bytes.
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

// look() calls the directory something_else, so no temporary file is tried; the in-place open is
// refused with error 5, which becomes the status.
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

TEST_F(windows_file, a_read_only_old_plan_is_left_as_it_was) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  ASSERT_TRUE(::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  // The attribute proves nothing where the file system ignores it, so a real open for writing is
  // tried. OPEN_EXISTING leaves the old plan's bytes alone if that succeeds.
  HANDLE probe = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    GTEST_SKIP() << "this file system lets a read-only file be written (Wine run by root does)";
  }
  // A read-only file is still sole_regular to look(), so the new text is written beside it and
  // only the move is refused. Hence "cannot replace", not "cannot create", and a temporary file to
  // clear away.
  const auto stop = stop_of(name, "new plan\r\n");
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status(), 5);
  EXPECT_EQ(std::string(stop->what()), "Runtime error 5: cannot replace " + name + ": " + win32_error_text(5));
  EXPECT_EQ(contents(name), old_plan);
  EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
}

TEST_F(windows_file, a_file_with_a_second_name_is_written_in_place) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  if (!::CreateHardLinkA(path("copy.txt").c_str(), name.c_str(), nullptr)) {
    GTEST_SKIP() << "this file system has no hard links";
  }
  // With two names link_count() gives 2, so the plan is opened in place. A rename would give the
  // plan's name a new file and leave copy.txt with the old plan.
  windows_write_file(name, "new plan\r\n");
  // Both names still show the one file, now holding the new plan.
  EXPECT_EQ(contents(name), "new plan\r\n");
  EXPECT_EQ(contents(path("copy.txt")), "new plan\r\n");
}

// ---- Every step failing in turn ------------------------------------------------

enum class step { create, write, flush, close, replace };

// The real Win32 operations, but one chosen step fails with a chosen error, and
// what the rule asked for is noted.
class failing_ops final : public plan_file_ops {
 public:
  failing_ops(step fail_at, int error) : fail_at_(fail_at), error_(error) {}

  existing look(const std::string& name) override { return real_.look(name); }
  int create_temporary(const std::string& name, std::optional<unsigned> permissions,
                       std::string& temporary) override {
    // Fails before the real call, so no file is made, and neither temporary nor created changes.
    if (fail_at_ == step::create) return error_;
    const int error = real_.create_temporary(name, permissions, temporary);
    created.push_back(temporary);
    return error;
  }
  int open_in_place(const std::string& name) override {
    created.push_back(name);
    return real_.open_in_place(name);
  }
  // A faked write or flush skips the real one, so the temporary file stays open and the rule still
  // has to close and remove it.
  int write(std::string_view text) override { return fail_at_ == step::write ? error_ : real_.write(text); }
  int sync() override { return fail_at_ == step::flush ? error_ : real_.sync(); }
  int close() override {
    ++closes;
    const int error = real_.close();  // really closed either way, as CloseHandle does
    return fail_at_ == step::close ? error_ : error;
  }
  int rename(const std::string& from, const std::string& to) override {
    return fail_at_ == step::replace ? error_ : real_.rename(from, to);
  }
  void remove(const std::string& name) noexcept override { real_.remove(name); }
  std::string describe(int error) const override { return real_.describe(error); }
  bool refuses_new_files(int error) const override { return real_.refuses_new_files(error); }

  // Paths of the temporary files and in-place plans asked for, in order; a faked create adds none.
  std::vector<std::string> created;
  int closes = 0;

 private:
  win32_plan_file_ops real_;
  step fail_at_;
  int error_;
};

TEST_F(windows_file, a_failure_at_any_step_keeps_the_old_plan_and_leaves_no_temporary_file) {
  struct step_case {
    step fails;
    int error;
    // In these cases creating and replacing stop with the Win32 code itself, 3 or 32, while
    // writing, flushing and closing stop with 101. A full disk is 112 to Windows yet gives 101,
    // and only the message's words tell which error it was.
    int status;
    const char* what;
  };
  const step_case cases[] = {
      {step::create, ERROR_PATH_NOT_FOUND, 3, "cannot create"},
      {step::create, ERROR_SHARING_VIOLATION, 32, "cannot create"},
      {step::write, ERROR_DISK_FULL, 101, "cannot write"},
      {step::flush, ERROR_WRITE_FAULT, 101, "cannot write"},
      {step::close, ERROR_INVALID_HANDLE, 101, "cannot close"},
      {step::replace, ERROR_SHARING_VIOLATION, 32, "cannot replace"},
  };
  const std::string name = path("Reading_Schedule.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what + std::string(", error ") + std::to_string(c.error));
    put(name, old_plan);
    failing_ops ops(c.fails, c.error);
    const auto stop = stop_of(ops, name, std::string(13603, 'p'));
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), c.status);
    EXPECT_EQ(std::string(stop->what()), "Runtime error " + std::to_string(c.status) + ": " + c.what + " " + name +
                                             ": " + win32_error_text(static_cast<unsigned long>(c.error)));
    EXPECT_EQ(contents(name), old_plan);
    EXPECT_EQ(listing(), std::vector<std::string>{"Reading_Schedule.txt"});
    if (c.fails != step::create) {
      // The new text went to a file beside the plan, never to the plan itself.
      ASSERT_EQ(ops.created.size(), 1u);
      EXPECT_NE(ops.created[0], name);
      EXPECT_EQ(fs::path(ops.created[0]).parent_path(), dir_);
      // This holds for the failing close too: the handle is gone by then, and its value may
      // already belong to something else.
      EXPECT_EQ(ops.closes, 1) << "the temporary file is closed once";
    }
  }
}

// A directory that takes no new file from us still gets its plan written in place.
TEST_F(windows_file, a_refused_temporary_file_falls_back_to_writing_in_place) {
  const std::string name = path("Reading_Schedule.txt");
  put(name, old_plan);
  // Access denied is the one code refuses_new_files() accepts, so the rule goes on to
  // open_in_place(); the sharing violation in the test above stops it instead. The faked create
  // notes no name, which leaves the plan's own as the only one in created.
  failing_ops ops(step::create, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(stop_of(ops, name, "new plan\r\n").has_value());
  EXPECT_EQ(contents(name), "new plan\r\n");
  EXPECT_EQ(ops.created, std::vector<std::string>{name});
}

// ---- The existence test --------------------------------------------------------

TEST_F(windows_file, readable_only_for_something_that_opens_as_a_file) {
  EXPECT_FALSE(windows_file_readable(path("missing")));
  // An empty file counts: what matters is whether it opens, not whether it holds a plan.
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
  // Sharing has to agree both ways: the editor lets others read, and windows_file_readable()
  // shares writing, without which the editor's own write access would make the open fail.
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
