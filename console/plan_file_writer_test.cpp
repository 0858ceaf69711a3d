// The replace-or-write-in-place rule against a file system in memory whose every
// step can be made to fail: whatever fails, the old plan is either kept whole or
// replaced whole, no temporary file stays behind, and the stop's status is the
// one the user is promised.

#include "console/plan_file_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "console/stop.h"

namespace versewright {
namespace {

const std::string plan = "Reading_Schedule.txt";
const std::string old_plan = "the old plan\r\n";
const std::string new_plan = "the new plan\r\n";

// Error numbers as a platform's file operations return them; the rule only passes
// them on, so any numbers do, with the fake's own words for them.
constexpr int no_space = 28;
constexpr int too_large = 27;
constexpr int io_error = 5;
constexpr int over_quota = 122;
constexpr int busy = 16;
constexpr int refused = 13;  // the fake's "this directory takes no new file"
constexpr int no_reader = 6;

std::string words_for(int code) {
  switch (code) {
    case no_space: return "no space left";
    case too_large: return "file too large";
    case io_error: return "input/output error";
    case over_quota: return "quota exceeded";
    case busy: return "busy";
    case refused: return "permission denied";
    case no_reader: return "no reader";
  }
  return "error " + std::to_string(code);
}

enum class step { none, create_temporary, open_in_place, write, sync, close, rename };

// Files by name, a pointer to the open one, and one step that fails.
class fake_file_ops final : public plan_file_ops {
 public:
  std::map<std::string, std::string> files;
  existing standing{kind::missing, std::nullopt};
  step failing = step::none;
  int error = io_error;
  std::vector<std::string> calls;
  std::optional<unsigned> temporary_permissions;
  bool open = false;

  existing look(const std::string&) override {
    calls.push_back("look");
    return standing;
  }
  int create_temporary(const std::string& name, std::optional<unsigned> permissions,
                       std::string& temporary) override {
    calls.push_back("create_temporary");
    temporary_permissions = permissions;
    if (failing == step::create_temporary) return error;
    temporary = name + ".tmp1";
    files[temporary] = "";
    open_name_ = temporary;
    open = true;
    return 0;
  }
  int open_in_place(const std::string& name) override {
    calls.push_back("open_in_place");
    if (failing == step::open_in_place) return error;
    files[name] = "";  // truncated: from here on the old plan is gone
    open_name_ = name;
    open = true;
    return 0;
  }
  int write(std::string_view text) override {
    calls.push_back("write");
    // Like a full disk: part of the text lands before the failure.
    files[open_name_] = std::string(failing == step::write ? text.substr(0, 4) : text);
    return failing == step::write ? error : 0;
  }
  int sync() override {
    calls.push_back("sync");
    return failing == step::sync ? error : 0;
  }
  int close() override {
    calls.push_back("close");
    open = false;
    return failing == step::close ? error : 0;
  }
  int rename(const std::string& from, const std::string& to) override {
    calls.push_back("rename");
    if (failing == step::rename) return error;
    files[to] = files[from];
    files.erase(from);
    return 0;
  }
  void remove(const std::string& name) noexcept override {
    calls.push_back("remove");
    files.erase(name);
  }
  std::string describe(int code) const override { return words_for(code); }
  bool refuses_new_files(int code) const override { return code == refused; }

 private:
  std::string open_name_;
};

struct writer_case {
  const char* name;
  plan_file_ops::kind standing;
  step failing;
  int error;
  int status;                  // 0: no stop
  const char* report;          // the stop's report, for a stop
  const char* kept;            // what the plan file holds afterwards (nullptr: no file)
  std::vector<std::string> calls;
};

void PrintTo(const writer_case& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> replaced = {"look", "create_temporary", "write", "sync", "close", "rename"};

class write_plan_file_cases : public testing::TestWithParam<writer_case> {};

TEST_P(write_plan_file_cases, keeps_one_whole_plan_and_no_temporary_file) {
  const writer_case& c = GetParam();
  fake_file_ops ops;
  ops.standing.what = c.standing;
  if (c.standing != plan_file_ops::kind::missing) ops.files[plan] = old_plan;
  if (c.standing == plan_file_ops::kind::sole_regular) ops.standing.permissions = 0640;
  ops.failing = c.failing;
  ops.error = c.error;

  try {
    write_plan_file(ops, plan, new_plan);
    EXPECT_EQ(c.status, 0) << "no stop";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), c.status);
    EXPECT_EQ(std::string(stop.what()), c.report);
    EXPECT_EQ(stop.stream(), report_stream::standard_output);
  }

  EXPECT_EQ(ops.calls, c.calls);
  EXPECT_FALSE(ops.open) << "a file was left open";
  if (c.kept) {
    ASSERT_TRUE(ops.files.contains(plan));
    EXPECT_EQ(ops.files.at(plan), c.kept);
  } else {
    EXPECT_FALSE(ops.files.contains(plan));
  }
  // Nothing but the plan itself is left.
  EXPECT_LE(ops.files.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    steps, write_plan_file_cases,
    testing::Values(
        // Replacing an old plan, or putting a first one in place.
        writer_case{"replaces_a_sole_regular_file", plan_file_ops::kind::sole_regular, step::none, 0, 0, "",
                    "the new plan\r\n", replaced},
        writer_case{"puts_a_first_plan_in_place", plan_file_ops::kind::missing, step::none, 0, 0, "",
                    "the new plan\r\n", replaced},
        writer_case{"failed_temporary_create", plan_file_ops::kind::sole_regular, step::create_temporary, no_space,
                    no_space, "Runtime error 28: cannot create Reading_Schedule.txt: no space left",
                    "the old plan\r\n", {"look", "create_temporary"}},
        writer_case{"failed_write_keeps_the_old_plan", plan_file_ops::kind::sole_regular, step::write, too_large, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: file too large", "the old plan\r\n",
                    {"look", "create_temporary", "write", "close", "remove"}},
        writer_case{"failed_write_leaves_no_file_where_there_was_none", plan_file_ops::kind::missing, step::write,
                    no_space, 101, "Runtime error 101: cannot write Reading_Schedule.txt: no space left",
                    nullptr, {"look", "create_temporary", "write", "close", "remove"}},
        writer_case{"failed_sync", plan_file_ops::kind::sole_regular, step::sync, io_error, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error", "the old plan\r\n",
                    {"look", "create_temporary", "write", "sync", "close", "remove"}},
        writer_case{"failed_close", plan_file_ops::kind::sole_regular, step::close, over_quota, 101,
                    "Runtime error 101: cannot close Reading_Schedule.txt: quota exceeded", "the old plan\r\n",
                    {"look", "create_temporary", "write", "sync", "close", "remove"}},
        writer_case{"failed_rename", plan_file_ops::kind::sole_regular, step::rename, busy, busy,
                    "Runtime error 16: cannot replace Reading_Schedule.txt: busy",
                    "the old plan\r\n", {"look", "create_temporary", "write", "sync", "close", "rename", "remove"}},
        // A directory that takes no new file falls back to writing the plan file itself.
        writer_case{"no_room_for_a_temporary_file_writes_in_place", plan_file_ops::kind::sole_regular,
                    step::create_temporary, refused, 0, "", "the new plan\r\n",
                    {"look", "create_temporary", "open_in_place", "write", "close"}},
        // Links, files with several names and special files are written in place.
        writer_case{"writes_a_link_in_place", plan_file_ops::kind::something_else, step::none, 0, 0, "",
                    "the new plan\r\n", {"look", "open_in_place", "write", "close"}},
        writer_case{"in_place_create_fails_with_its_error", plan_file_ops::kind::something_else,
                    step::open_in_place, no_reader, no_reader,
                    "Runtime error 6: cannot create Reading_Schedule.txt: no reader",
                    "the old plan\r\n", {"look", "open_in_place"}},
        writer_case{"in_place_write_fails_with_101", plan_file_ops::kind::something_else, step::write, no_space, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: no space left", "the ",
                    {"look", "open_in_place", "write", "close"}},
        writer_case{"in_place_close_fails_with_101", plan_file_ops::kind::something_else, step::close, io_error, 101,
                    "Runtime error 101: cannot close Reading_Schedule.txt: input/output error", "the new plan\r\n",
                    {"look", "open_in_place", "write", "close"}}),
    [](const testing::TestParamInfo<writer_case>& param) { return std::string(param.param.name); });

TEST(write_plan_file, the_replacement_keeps_the_old_permissions_and_a_new_file_gets_the_default) {
  fake_file_ops ops;
  ops.standing = {plan_file_ops::kind::sole_regular, 0640u};
  write_plan_file(ops, plan, new_plan);
  EXPECT_EQ(ops.temporary_permissions, std::optional<unsigned>(0640u));

  fake_file_ops fresh;
  write_plan_file(fresh, plan, new_plan);
  EXPECT_EQ(fresh.temporary_permissions, std::nullopt);
}

}  // namespace
}  // namespace versewright
