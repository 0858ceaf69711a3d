// The refuse, replace or write-in-place rule against a file system in memory
// whose every step can be refused, fail or be cut short by a signal: one row per
// state and failure, each saying what becomes of the old plan and of the
// temporary file, with the stop the user is promised. The same rows hold the
// check made before the questions to the write: it may stop only as the write
// would, and never changes a thing.

#include "console/plan_file/plan_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "console/stop.h"

namespace versewright {
namespace {

const std::string plan = "Reading_Schedule.txt";
const char* const old_bytes = "the old plan, longer than the new one\r\n";
const char* const new_bytes = "NEW PLAN\r\n";
const char* const short_old_bytes = "old\r\n";  // shorter than the new plan
const std::string old_plan = old_bytes;
const std::string new_plan = new_bytes;

// Error numbers as a platform's file operations return them; the rule only passes
// them on, so any numbers do, with the fake's own words for them.
constexpr int not_permitted = 1;  // the fake's "this user may not do that here"
constexpr int io_error = 5;
constexpr int no_reader = 6;
constexpr int denied = 13;        // the fake's "this user may not do that here" too
constexpr int busy = 16;
constexpr int is_a_directory = 21;
constexpr int too_large = 27;
constexpr int no_space = 28;
constexpr int read_only = 30;
constexpr int no_reserve = 95;    // the fake's "this file system cannot reserve"
constexpr int over_quota = 122;
constexpr int mapped = 1224;           // a cut refused while another program has a view mapped
constexpr int stopped_halfway = 1177;  // a replace that left the names changed

std::string words_for(int code) {
  switch (code) {
    case not_permitted: return "not permitted";
    case io_error: return "input/output error";
    case no_reader: return "no reader";
    case denied: return "permission denied";
    case busy: return "busy";
    case is_a_directory: return "is a directory";
    case too_large: return "file too large";
    case no_space: return "no space left";
    case read_only: return "read-only file system";
    case no_reserve: return "not supported";
    case over_quota: return "quota exceeded";
    case mapped: return "a view of it is mapped";
    case stopped_halfway: return "stopped halfway";
  }
  return "error " + std::to_string(code);
}

enum class op {
  none, write_refusal, create_refusal, create_temporary, take_over, open_in_place, reopen_in_place, read, reserve,
  write, truncate, sync, close, rename, remove, sync_directory,
  write_to_temporary,  // a write that fails only on the temporary file: a disk with no room for a second copy
};

const char* op_name(op s) {
  switch (s) {
    case op::none: return "none";
    case op::write_refusal: return "write_refusal";
    case op::create_refusal: return "create_refusal";
    case op::create_temporary: return "create_temporary";
    case op::take_over: return "take_over";
    case op::open_in_place: return "open_in_place";
    case op::reopen_in_place: return "reopen_in_place";
    case op::read: return "read";
    case op::reserve: return "reserve";
    case op::write: return "write";
    case op::truncate: return "truncate";
    case op::sync: return "sync";
    case op::close: return "close";
    case op::rename: return "rename";
    case op::remove: return "remove";
    case op::sync_directory: return "sync_directory";
    case op::write_to_temporary: return "write";
  }
  return "?";
}

// What becomes of the plan file's name.
enum class plan_after {
  untouched,         // the old plan, the same file, byte for byte
  replaced,          // a different file in its place
  written_in_place,  // the same file, holding `bytes`
  none,              // no file of that name
};
// What becomes of the temporary file.
enum class temporary_after { never_made, removed, renamed, left_behind };

// A fatal signal arriving during a step: the program ends there.
struct ended_by_signal {};

// Files by name, each with an identity (as an inode number), one open file, the
// name noted for removal at a fatal end, the steps that fail (each time, or
// call by call in turn) and the one at which a signal ends the program (at
// once, or where signals are held, when they are released).
class fake_file_ops final : public plan_file_ops {
 public:
  struct file {
    std::string bytes;
    int identity;
  };
  std::map<std::string, file> files;
  existing standing{kind::missing, std::nullopt};
  std::map<op, int> failures;
  // Call by call, the results of a step before `failures` decides (0: it passes).
  std::map<op, std::vector<int>> in_turn;
  op dies_at = op::none;
  bool device = false;         // what stands there has no length
  bool cut_refusable = false;  // the platform's cut may refuse for reasons of its own
  std::vector<std::string> calls;
  std::optional<existing> taken_over;
  bool open = false;
  bool opened_a_second_file = false;
  std::string noted;  // what a fatal signal removes
  temporary_after fate = temporary_after::never_made;  // of the temporary file

  // What the platform's handler does when the signal ends the program; from
  // then on the program makes no call.
  void end_by_signal() {
    if (noted.empty()) return;
    files.erase(noted);
    noted.clear();
    fate = temporary_after::removed;
  }

  existing look(const std::string&) override {
    called(op::none, "look");
    return standing;
  }
  int write_refusal(const std::string&) override { return called(op::write_refusal); }
  int create_refusal(const std::string&) override { return called(op::create_refusal); }
  int create_temporary(const std::string& name, const existing&, std::string& temporary) override {
    if (const int code = called(op::create_temporary)) return code;
    temporary = name + ".tmp1";
    files[temporary] = {"", next_identity_++};
    noted = temporary;
    fate = temporary_after::left_behind;
    opening(temporary);
    return 0;
  }
  int take_over(const existing& old) override {
    taken_over = old;
    return called(op::take_over);
  }
  int open_in_place(const std::string& name, std::optional<std::uint64_t>& length) override {
    if (const int code = called(op::open_in_place)) return code;
    if (!files.contains(name)) files[name] = {"", next_identity_++};
    length = device ? std::nullopt : std::optional<std::uint64_t>(files[name].bytes.size());
    opening(name);
    in_place_name_ = name;
    return 0;
  }
  int reopen_in_place() override {
    if (const int code = called(op::reopen_in_place)) return code;
    opening(in_place_name_);
    return 0;
  }
  int read(std::size_t size, std::string& bytes) override {
    if (const int code = called(op::read)) return code;
    bytes = files[open_name_].bytes.substr(0, size);
    return 0;
  }
  int reserve(std::size_t) override { return called(op::reserve); }
  int write(std::string_view text, std::uint64_t at) override {
    // Over what is there, from byte `at`; a failing write gets a few bytes in
    // first, as one cut short by a failing device or a full disk would.
    const bool on_temporary = open_name_.ends_with(".tmp1");
    const op failing = on_temporary && failures.contains(op::write_to_temporary) ? op::write_to_temporary : op::write;
    const std::string_view landed = next_result(failing) != 0 ? text.substr(0, 4) : text;
    std::string& bytes = files[open_name_].bytes;
    const auto start = static_cast<std::size_t>(at);
    if (bytes.size() < start) bytes.resize(start, '\0');
    bytes.replace(start, std::min(bytes.size() - start, landed.size()), landed);
    return called(failing);
  }
  int truncate(std::size_t size) override {
    if (const int code = called(op::truncate)) return code;
    files[open_name_].bytes.resize(size);
    return 0;
  }
  int sync() override { return called(op::sync); }
  int close() override {
    if (dead) return 0;
    open = false;  // closed even when the close reports a failure
    return called(op::close);
  }
  int rename(const std::string& from, const std::string& to) override {
    if (const int code = called(op::rename)) return code;
    files[to] = files[from];
    files.erase(from);
    noted.clear();
    fate = temporary_after::renamed;
    return 0;
  }
  int remove(const std::string& name) noexcept override {
    if (dead) return 0;
    calls.push_back("remove");
    noted.clear();  // forgotten either way: a name that stays is the report's
    if (const auto failure = failures.find(op::remove); failure != failures.end()) return failure->second;
    files.erase(name);
    fate = temporary_after::removed;
    return 0;
  }
  void sync_directory(const std::string&) noexcept override {
    try {
      called(op::sync_directory);
    } catch (const ended_by_signal&) {
      // noexcept: a signal here ends the program just after the rename.
      died_after_rename = true;
    }
  }
  std::string describe(int code) const override { return words_for(code); }
  bool may_write_in_place_after(plan_file_ops::step, int code) const override { return code != stopped_halfway; }
  bool cannot_reserve(int code) const override { return code == no_reserve; }
  bool cut_may_be_refused() const override { return cut_refusable; }
  // Any failure may pass when tried again, three tries in all.
  bool try_again_after(int, unsigned tries) override { return tries < 3; }
  void hold_signals() override {
    if (dead) return;
    calls.push_back("hold_signals");
    if (held) held_twice = true;
    held = true;
  }
  void release_signals() override {
    if (dead) return;
    calls.push_back("release_signals");
    held = false;
    if (pending) die();
  }

  bool died_after_rename = false;
  // The signal has ended the program: whatever is still on the stack makes no
  // call any more (a process that is gone unwinds nothing).
  bool dead = false;
  bool held = false;
  bool held_twice = false;
  bool pending = false;  // a signal that came while held

 private:
  [[noreturn]] void die() {
    dead = true;
    throw ended_by_signal{};
  }
  int called(op s, const char* name = nullptr) {
    if (dead) return 0;
    calls.push_back(name ? name : op_name(s));
    if (s == op::none) return 0;
    if (s == dies_at) {
      if (!held) die();
      pending = true;
    }
    const int code = next_result(s);
    if (const auto turn = in_turn.find(s); turn != in_turn.end() && !turn->second.empty()) {
      turn->second.erase(turn->second.begin());
    }
    return code;
  }
  int next_result(op s) const {
    if (const auto turn = in_turn.find(s); turn != in_turn.end() && !turn->second.empty()) return turn->second.front();
    const auto failure = failures.find(s);
    return failure == failures.end() ? 0 : failure->second;
  }
  void opening(const std::string& name) {
    if (open) opened_a_second_file = true;
    open_name_ = name;
    open = true;
  }

  std::string open_name_;
  std::string in_place_name_;
  int next_identity_ = 2;
};


using kind = plan_file_ops::kind;

// What stands at the plan's name, and whether its directory lets a name in it
// be replaced or removed.
struct standing {
  kind what;
  bool names_fixed;
};
constexpr standing nothing{kind::missing, false};
constexpr standing sole_file{kind::sole_regular, false};
constexpr standing something_else{kind::something_else, false};
// An append-only or immutable directory.
constexpr standing nothing_where_names_stay{kind::missing, true};
constexpr standing sole_file_where_names_stay{kind::sole_regular, true};

struct writer_case {
  const char* name;
  standing stands;
  std::map<op, int> failures;
  op dies_at;
  int status;          // 0: no stop
  const char* report;  // the stop's report
  plan_after plan;
  const char* bytes;   // what the plan file holds afterwards, when there is one
  temporary_after temporary;
  std::vector<std::string> calls;
  const char* old = old_bytes;  // what the old plan holds, where there is one
  std::map<op, std::vector<int>> in_turn = {};  // results call by call, before `failures`
  bool device = false;          // what stands there has no length
  bool cut_refusable = false;   // the platform's cut may refuse for reasons of its own (Windows)
};

void PrintTo(const writer_case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}
const std::vector<std::string> checked = {"look", "write_refusal"};
const std::vector<std::string> made = joined(checked, {"create_temporary", "take_over"});
const std::vector<std::string> replaced = joined(made, {"write", "sync", "close", "rename", "sync_directory"});
// Over the old plan, which is longer: its bytes kept, then the cut first.
const std::vector<std::string> in_place = {"open_in_place", "reserve", "read",            "hold_signals", "truncate",
                                           "write",         "release_signals", "sync", "close"};
// Over an old plan shorter than the new one: nothing to cut.
const std::vector<std::string> in_place_over_less = {"open_in_place", "reserve",         "read", "hold_signals",
                                                     "write",         "release_signals", "sync", "close"};
// Where there was nothing: nothing to keep.
const std::vector<std::string> in_place_first = {"open_in_place", "reserve", "hold_signals", "write",
                                                 "release_signals", "sync", "close"};
// The in-place write up to a failed sync, and its undo up to the undo's sync.
std::vector<std::string> in_in_place_undo() {
  return {"open_in_place", "reserve", "read", "hold_signals", "truncate", "write", "release_signals", "sync",
          "hold_signals", "write", "release_signals", "sync"};
}
const std::vector<std::string> in_place_open = {"look", "write_refusal", "open_in_place", "reserve", "read",
                                                "hold_signals"};

constexpr int old_identity = 1;

// The file system and the old plan a row starts from.
void set_up(fake_file_ops& ops, const writer_case& c) {
  ops.standing = {c.stands.what, std::nullopt, c.stands.names_fixed};
  if (c.stands.what != kind::missing) ops.files[plan] = {c.old, old_identity};
  if (c.stands.what == kind::sole_regular) {
    ops.standing.keep = plan_file_ops::attributes{0640, 1000, 100, {{"user.origin", "printed"}}};
  }
  ops.failures = c.failures;
  ops.in_turn = c.in_turn;
  ops.dies_at = c.dies_at;
  ops.device = c.device;
  ops.cut_refusable = c.cut_refusable;
}

class write_plan_file_cases : public testing::TestWithParam<writer_case> {};

TEST_P(write_plan_file_cases, leaves_one_whole_plan_or_the_old_one_and_no_temporary_file) {
  const writer_case& c = GetParam();
  fake_file_ops ops;
  set_up(ops, c);

  bool ended = false;
  try {
    write_plan_file(ops, plan, new_plan);
    EXPECT_EQ(c.status, 0) << "no stop";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), c.status);
    EXPECT_EQ(std::string(stop.what()), c.report);
    EXPECT_EQ(stop.stream(), report_stream::standard_output);
  } catch (const ended_by_signal&) {
    ended = true;
  }
  if (ops.died_after_rename) ended = true;
  if (ended) {
    EXPECT_NE(c.dies_at, op::none) << "no signal was sent";
    ops.end_by_signal();
  } else {
    EXPECT_EQ(c.dies_at, op::none) << "the signal never came";
    EXPECT_FALSE(ops.open) << "a file was left open";
    EXPECT_EQ(ops.noted, "") << "a name is still noted for removal";
  }

  EXPECT_EQ(ops.calls, c.calls);
  EXPECT_FALSE(ops.opened_a_second_file) << "a file was opened while another was open";
  EXPECT_FALSE(ops.held_twice);
  if (!ended) {
    EXPECT_FALSE(ops.held) << "signals are still held";
  }
  switch (c.plan) {
    case plan_after::untouched:
      ASSERT_TRUE(ops.files.contains(plan));
      EXPECT_EQ(ops.files.at(plan).bytes, c.old);
      EXPECT_EQ(ops.files.at(plan).identity, old_identity);
      break;
    case plan_after::replaced:
      ASSERT_TRUE(ops.files.contains(plan));
      EXPECT_EQ(ops.files.at(plan).bytes, c.bytes);
      EXPECT_NE(ops.files.at(plan).identity, old_identity);
      break;
    case plan_after::written_in_place:
      ASSERT_TRUE(ops.files.contains(plan));
      EXPECT_EQ(ops.files.at(plan).bytes, c.bytes);
      if (c.stands.what != kind::missing) {
        EXPECT_EQ(ops.files.at(plan).identity, old_identity);
      }
      break;
    case plan_after::none:
      EXPECT_FALSE(ops.files.contains(plan));
      break;
  }
  EXPECT_EQ(ops.fate, c.temporary);
  const std::size_t expected_files =
      (ops.files.contains(plan) ? 1u : 0u) + (c.temporary == temporary_after::left_behind ? 1u : 0u);
  EXPECT_EQ(ops.files.size(), expected_files) << "something besides the plan is left";
}

INSTANTIATE_TEST_SUITE_P(
    states, write_plan_file_cases,
    testing::Values(
        // ---- Replaced: the old plan stays until the new one is complete.
        writer_case{"replaces_a_sole_regular_file", sole_file, {}, op::none, 0, "",
                    plan_after::replaced, new_bytes, temporary_after::renamed, replaced},
        writer_case{"puts_a_first_plan_in_place", nothing, {}, op::none, 0, "",
                    plan_after::replaced, new_bytes, temporary_after::renamed,
                    {"look", "create_temporary", "take_over", "write", "sync", "close", "rename", "sync_directory"}},
        // ---- Refused, as a create-or-truncate would have been.
        writer_case{"a_plan_this_user_may_not_write_is_refused", sole_file, {{op::write_refusal, denied}},
                    op::none, 13, "Runtime error 13: cannot create Reading_Schedule.txt: permission denied",
                    plan_after::untouched, old_bytes, temporary_after::never_made, checked},
        writer_case{"a_first_plan_where_no_file_may_go_is_refused", nothing,
                    {{op::create_refusal, denied}, {op::create_temporary, denied}, {op::open_in_place, denied}},
                    op::none, 13, "Runtime error 13: cannot create Reading_Schedule.txt: permission denied",
                    plan_after::none, nullptr, temporary_after::never_made,
                    {"look", "create_temporary", "open_in_place"}},
        writer_case{"a_first_plan_on_a_read_only_file_system_is_refused", nothing,
                    {{op::create_refusal, read_only}, {op::create_temporary, read_only}, {op::open_in_place, read_only}},
                    op::none, 30, "Runtime error 30: cannot create Reading_Schedule.txt: read-only file system",
                    plan_after::none, nullptr, temporary_after::never_made,
                    {"look", "create_temporary", "open_in_place"}},
        // ---- Not allowed to replace it here: written in place instead.
        writer_case{"a_directory_refusing_a_temporary_file_gets_the_plan_in_place", sole_file,
                    {{op::create_refusal, denied}, {op::create_temporary, denied}}, op::none, 0, "", plan_after::written_in_place, new_bytes,
                    temporary_after::never_made, joined(joined(checked, {"create_temporary"}), in_place)},
        writer_case{"another_owners_plan_is_written_in_place", sole_file, {{op::take_over, not_permitted}},
                    op::none, 0, "", plan_after::written_in_place, new_bytes, temporary_after::removed,
                    joined(joined(made, {"close", "remove"}), in_place)},
        writer_case{"a_sticky_directory_refusing_the_rename_gets_the_plan_in_place", sole_file,
                    {{op::rename, not_permitted}}, op::none, 0, "", plan_after::written_in_place, new_bytes,
                    temporary_after::removed,
                    joined(joined(made, {"write", "sync", "close", "rename", "remove"}), in_place)},
        writer_case{"another_owners_attributes_the_new_file_cannot_take_get_the_plan_in_place", sole_file,
                    {{op::take_over, denied}}, op::none, 0, "", plan_after::written_in_place, new_bytes,
                    temporary_after::removed, joined(joined(made, {"close", "remove"}), in_place)},
        // ---- An append-only or immutable directory: no temporary file, which could never go again.
        writer_case{"a_directory_whose_names_stay_gets_the_plan_in_place_from_the_start", sole_file_where_names_stay,
                    {}, op::none, 0, "", plan_after::written_in_place, new_bytes, temporary_after::never_made,
                    joined(checked, in_place)},
        writer_case{"a_first_plan_where_names_stay_is_created_in_place", nothing_where_names_stay, {}, op::none, 0,
                    "", plan_after::written_in_place, new_bytes, temporary_after::never_made,
                    joined({"look"}, in_place_first)},
        writer_case{"a_read_only_plan_where_names_stay_is_refused", sole_file_where_names_stay,
                    {{op::write_refusal, denied}}, op::none, 13,
                    "Runtime error 13: cannot create Reading_Schedule.txt: permission denied",
                    plan_after::untouched, old_bytes, temporary_after::never_made, checked},
        writer_case{"an_immutable_directory_refuses_a_first_plan", nothing_where_names_stay,
                    {{op::create_refusal, not_permitted}, {op::open_in_place, not_permitted}}, op::none, 1,
                    "Runtime error 1: cannot create Reading_Schedule.txt: not permitted", plan_after::none, nullptr,
                    temporary_after::never_made, {"look", "open_in_place"}},
        // ---- A temporary file that will not go is reported, and the run is not done.
        writer_case{"a_temporary_file_left_by_a_failure_is_named_in_its_report", nothing,
                    {{op::write, too_large}, {op::remove, not_permitted}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: file too large; "
                    "Reading_Schedule.txt.tmp1 is left behind: not permitted",
                    plan_after::none, nullptr, temporary_after::left_behind,
                    {"look", "create_temporary", "take_over", "write", "close", "remove"}},
        writer_case{"a_temporary_file_that_will_not_go_after_a_refused_rename_stops_the_run", sole_file,
                    {{op::rename, not_permitted}, {op::remove, not_permitted}}, op::none, 1,
                    "Runtime error 1: cannot remove Reading_Schedule.txt.tmp1: not permitted",
                    plan_after::untouched,
                    old_bytes, temporary_after::left_behind,
                    joined(made, {"write", "sync", "close", "rename", "remove"})},
        // ---- Any failure on the way to replacing an old plan: the temporary file
        // goes and the plan is written in place, as the create-or-truncate would.
        writer_case{"no_room_for_a_temporary_file_gets_the_plan_in_place", sole_file,
                    {{op::create_temporary, no_space}}, op::none, 0, "", plan_after::written_in_place, new_bytes,
                    temporary_after::never_made, joined(joined(checked, {"create_temporary"}), in_place)},
        writer_case{"a_failed_take_over_gets_the_plan_in_place", sole_file, {{op::take_over, io_error}}, op::none, 0,
                    "", plan_after::written_in_place, new_bytes, temporary_after::removed,
                    joined(joined(made, {"close", "remove"}), in_place)},
        writer_case{"no_room_for_a_second_copy_gets_the_plan_in_place", sole_file, {{op::write_to_temporary, no_space}},
                    op::none, 0, "", plan_after::written_in_place, new_bytes, temporary_after::removed,
                    joined(joined(made, {"write", "close", "remove"}), in_place)},
        writer_case{"a_failed_rename_gets_the_plan_in_place", sole_file, {{op::rename, busy}}, op::none, 0, "",
                    plan_after::written_in_place, new_bytes, temporary_after::removed,
                    joined(joined(made, {"write", "sync", "close", "rename", "remove"}), in_place)},
        // Where the in-place write meets the failure too, it stops as the plain
        // write would; reserved first, a size limit leaves the old plan whole.
        writer_case{"a_size_limit_keeps_the_old_plan_both_ways", sole_file,
                    {{op::write, too_large}, {op::reserve, too_large}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: file too large", plan_after::untouched,
                    old_bytes, temporary_after::removed,
                    joined(made, {"write", "close", "remove", "open_in_place", "reserve", "close"})},
        // A sync that fails every time: the undo's own sync too.
        writer_case{"a_sync_failing_both_ways_puts_the_old_plan_back_unsynced", sole_file, {{op::sync, io_error}},
                    op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error; putting the old plan "
                    "back failed too (input/output error), so Reading_Schedule.txt holds the old plan again, which "
                    "may not all have reached the disk",
                    plan_after::written_in_place, old_bytes, temporary_after::removed,
                    joined(joined(made, {"write", "sync", "close", "remove"}),
                           joined(in_in_place_undo(), {"sync", "sync", "close"}))},
        writer_case{"a_close_failing_both_ways_puts_the_old_plan_back", sole_file, {{op::close, over_quota}},
                    op::none, 101,
                    "Runtime error 101: cannot close Reading_Schedule.txt: quota exceeded; Reading_Schedule.txt "
                    "still holds the old plan",
                    plan_after::written_in_place, old_bytes, temporary_after::removed,
                    joined(joined(made, {"write", "sync", "close", "remove"}),
                           joined(in_place, {"reopen_in_place", "hold_signals", "write", "release_signals", "sync",
                                             "close"}))},
        // ---- Where the names no longer stand, or a first plan's text found no room: the step's own stop.
        writer_case{"a_replace_that_stopped_halfway_stops", sole_file, {{op::rename, stopped_halfway}}, op::none,
                    1177, "Runtime error 1177: cannot replace Reading_Schedule.txt: stopped halfway",
                    plan_after::untouched, old_bytes, temporary_after::removed,
                    joined(made, {"write", "sync", "close", "rename", "remove"})},
        writer_case{"a_failed_write_leaves_no_file_where_there_was_none", nothing, {{op::write, no_space}},
                    op::none, 101, "Runtime error 101: cannot write Reading_Schedule.txt: no space left",
                    plan_after::none, nullptr, temporary_after::removed,
                    {"look", "create_temporary", "take_over", "write", "close", "remove"}},
        writer_case{"a_first_plans_failed_rename_gets_the_plan_in_place", nothing, {{op::rename, busy}}, op::none, 0,
                    "", plan_after::written_in_place, new_bytes, temporary_after::removed,
                    joined({"look", "create_temporary", "take_over", "write", "sync", "close", "rename", "remove"},
                           in_place_first)},
        writer_case{"a_first_plans_failed_sync_stops_with_101", nothing, {{op::sync, io_error}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error", plan_after::none,
                    nullptr, temporary_after::removed,
                    {"look", "create_temporary", "take_over", "write", "sync", "close", "remove"}},
        // ---- A signal while the temporary file exists: the handler removes it.
        writer_case{"a_signal_during_the_write", sole_file, {}, op::write, 0, "",
                    plan_after::untouched, old_bytes, temporary_after::removed, joined(made, {"write"})},
        writer_case{"a_signal_during_the_sync", sole_file, {}, op::sync, 0, "",
                    plan_after::untouched, old_bytes, temporary_after::removed, joined(made, {"write", "sync"})},
        writer_case{"a_signal_just_after_the_rename_leaves_the_new_plan", sole_file, {},
                    op::sync_directory, 0, "", plan_after::replaced, new_bytes, temporary_after::renamed,
                    replaced},
        // ---- In place: nothing changes before the room is reserved.
        writer_case{"a_reserve_that_fails_keeps_the_old_plan", sole_file,
                    {{op::create_refusal, denied}, {op::create_temporary, denied}, {op::reserve, no_space}},
                    op::none, 101, "Runtime error 101: cannot write Reading_Schedule.txt: no space left",
                    plan_after::untouched, old_bytes, temporary_after::never_made,
                    joined(checked, {"create_temporary", "open_in_place", "reserve", "close"})},
        writer_case{"a_file_system_that_cannot_reserve_gets_the_plan_anyway", something_else,
                    {{op::reserve, no_reserve}}, op::none, 0, "", plan_after::written_in_place, new_bytes,
                    temporary_after::never_made, joined(checked, in_place)},
        // ---- Where no room can be reserved: what lies past the old end goes first.
        writer_case{"without_a_reserve_a_longer_plan_is_written_past_the_old_end_first", something_else,
                    {{op::reserve, no_reserve}}, op::none, 0, "", plan_after::written_in_place, new_bytes,
                    temporary_after::never_made,
                    joined(in_place_open, {"write", "write", "release_signals", "sync", "close"}), short_old_bytes},
        writer_case{"without_a_reserve_a_full_disk_past_the_old_end_leaves_the_old_plan_byte_for_byte",
                    something_else, {{op::reserve, no_reserve}, {op::write, no_space}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: no space left; Reading_Schedule.txt "
                    "still holds the old plan",
                    plan_after::untouched, nullptr, temporary_after::never_made,
                    joined(in_place_open, {"write", "truncate", "release_signals", "sync", "close"}),
                    short_old_bytes},
        // Two faults in one run: the write past the end, and the cut back once.
        writer_case{"without_a_reserve_a_cut_back_that_fails_once_is_tried_again", something_else,
                    {{op::reserve, no_reserve}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: no space left; Reading_Schedule.txt "
                    "still holds the old plan",
                    plan_after::untouched, nullptr, temporary_after::never_made,
                    joined(in_place_open, {"write", "truncate", "truncate", "release_signals", "sync", "close"}),
                    short_old_bytes, {{op::write, {no_space}}, {op::truncate, {io_error}}}},
        writer_case{"without_a_reserve_a_cut_back_that_never_passes_says_what_the_file_holds", something_else,
                    {{op::reserve, no_reserve}, {op::truncate, io_error}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: no space left; putting the old plan back "
                    "failed too (input/output error), so Reading_Schedule.txt holds the old plan followed by part "
                    "of the new one",
                    plan_after::written_in_place, "old\r\nLAN\r", temporary_after::never_made,
                    joined(in_place_open, {"write", "truncate", "truncate", "truncate", "close", "release_signals"}),
                    short_old_bytes, {{op::write, {no_space}}}},
        // ---- The undo: after the first byte changed, the old bytes go back.
        writer_case{"an_in_place_write_that_fails_is_undone", something_else, {}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error; Reading_Schedule.txt "
                    "still holds the old plan",
                    plan_after::untouched, old_bytes, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "write", "write", "release_signals", "sync", "close"}),
                    old_bytes, {{op::write, {io_error}}}},
        writer_case{"an_in_place_write_over_a_shorter_plan_that_fails_is_undone_and_cut_back", something_else, {},
                    op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error; Reading_Schedule.txt "
                    "still holds the old plan",
                    plan_after::untouched, nullptr, temporary_after::never_made,
                    joined(in_place_open, {"write", "write", "truncate", "release_signals", "sync", "close"}),
                    short_old_bytes, {{op::write, {io_error}}}},
        writer_case{"an_in_place_write_whose_undo_fails_too_says_what_the_file_holds", something_else,
                    {{op::write, io_error}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error; putting the old plan "
                    "back failed too (input/output error), so Reading_Schedule.txt holds part of the new plan and "
                    "part of the old one",
                    plan_after::written_in_place, "the old pl", temporary_after::never_made,
                    joined(in_place_open, {"truncate", "write", "write", "write", "write", "close", "release_signals"})},
        writer_case{"a_cut_that_fails_comes_first_and_changes_nothing", something_else, {{op::truncate, io_error}},
                    op::none, 5, "Runtime error 5: cannot create Reading_Schedule.txt: input/output error",
                    plan_after::untouched, old_bytes, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "close", "release_signals"})},
        writer_case{"an_in_place_sync_that_fails_is_undone", something_else, {}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error; Reading_Schedule.txt "
                    "still holds the old plan",
                    plan_after::untouched, old_bytes, temporary_after::never_made,
                    joined(joined(checked, in_in_place_undo()), {"close"}), old_bytes, {{op::sync, {io_error}}}},
        writer_case{"an_in_place_close_that_fails_is_undone_on_the_file_opened_again", something_else,
                    {{op::close, io_error}}, op::none, 101,
                    "Runtime error 101: cannot close Reading_Schedule.txt: input/output error; Reading_Schedule.txt "
                    "still holds the old plan",
                    plan_after::untouched, old_bytes, temporary_after::never_made,
                    joined(joined(checked, in_place),
                           {"reopen_in_place", "hold_signals", "write", "release_signals", "sync", "close"})},
        writer_case{"a_closed_file_that_cannot_be_opened_again_holds_the_new_plan", something_else,
                    {{op::close, io_error}, {op::reopen_in_place, busy}}, op::none, 101,
                    "Runtime error 101: cannot close Reading_Schedule.txt: input/output error; the file could not be "
                    "opened again to put the old plan back (busy), so Reading_Schedule.txt holds the new plan, which "
                    "may not all have reached the disk",
                    plan_after::written_in_place, new_bytes, temporary_after::never_made,
                    joined(joined(checked, in_place), {"reopen_in_place", "reopen_in_place", "reopen_in_place"})},
        writer_case{"a_first_plan_written_in_place_that_fails_is_cut_back_to_nothing", nothing_where_names_stay, {},
                    op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: no space left; Reading_Schedule.txt is "
                    "left empty",
                    plan_after::written_in_place, "", temporary_after::never_made,
                    {"look", "open_in_place", "reserve", "hold_signals", "write", "truncate", "release_signals", "sync",
                     "close"},
                    old_bytes, {{op::write, {no_space}}}},
        // ---- A plan this user may write but not read: written as a plain create would, without an undo.
        writer_case{"a_write_only_plan_is_written_in_place_without_an_undo", something_else, {{op::read, denied}},
                    op::none, 0, "", plan_after::written_in_place, new_bytes, temporary_after::never_made,
                    joined(checked, in_place)},
        writer_case{"a_write_only_plans_failed_write_says_what_the_file_holds", something_else,
                    {{op::read, denied}, {op::write, io_error}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error; the old plan could not "
                    "be read to be kept, so Reading_Schedule.txt holds part of the new plan and part of the old one",
                    plan_after::written_in_place, "NEW old pl", temporary_after::never_made,
                    joined(in_place_open, {"truncate", "write", "close", "release_signals"})},
        // A device or a FIFO has no length: nothing to keep, cut or hold for.
        writer_case{"a_device_takes_the_plan_as_it_comes", something_else, {{op::write, no_space}}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: no space left", plan_after::written_in_place,
                    "NEW old plan, longer than the new one\r\n", temporary_after::never_made,
                    {"look", "write_refusal", "open_in_place", "reserve", "write", "close"}, old_bytes, {}, true},
        // ---- Where the platform's cut may be refused (a view mapped on Windows): asked first.
        writer_case{"a_mapped_view_refuses_the_cut_to_a_shorter_plan_before_anything_changes", something_else,
                    {{op::truncate, mapped}}, op::none, 1224,
                    "Runtime error 1224: cannot create Reading_Schedule.txt: a view of it is mapped",
                    plan_after::untouched, old_bytes, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "close", "release_signals"}), old_bytes, {}, false, true},
        writer_case{"a_mapped_view_refuses_the_cut_asked_of_a_plan_that_needs_none", something_else,
                    {{op::truncate, mapped}}, op::none, 1224,
                    "Runtime error 1224: cannot create Reading_Schedule.txt: a view of it is mapped",
                    plan_after::untouched, nullptr, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "close", "release_signals"}), short_old_bytes, {}, false, true},
        writer_case{"a_cut_asked_of_a_plan_that_needs_none_puts_the_last_byte_back", something_else, {}, op::none, 0,
                    "", plan_after::written_in_place, new_bytes, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "write", "write", "release_signals", "sync", "close"}),
                    short_old_bytes, {}, false, true},
        writer_case{"a_last_byte_that_will_not_go_back_gets_the_old_plan_back", something_else, {}, op::none, 101,
                    "Runtime error 101: cannot write Reading_Schedule.txt: input/output error; Reading_Schedule.txt "
                    "still holds the old plan",
                    plan_after::untouched, nullptr, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "write", "write", "release_signals", "sync", "close"}),
                    short_old_bytes, {{op::write, {io_error}}}, false, true},
        // ---- A signal while the file holds neither plan whole waits for a whole one.
        writer_case{"a_signal_during_the_in_place_write_comes_after_it", something_else, {}, op::write, 0, "",
                    plan_after::written_in_place, new_bytes, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "write", "release_signals"})},
        writer_case{"a_signal_during_the_cut_comes_after_the_write", sole_file_where_names_stay, {}, op::truncate, 0,
                    "", plan_after::written_in_place, new_bytes, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "write", "release_signals"})},
        writer_case{"a_signal_during_a_failed_write_comes_after_the_undo", something_else, {}, op::write, 0, "",
                    plan_after::untouched, old_bytes, temporary_after::never_made,
                    joined(in_place_open, {"truncate", "write", "write", "release_signals"}), old_bytes,
                    {{op::write, {io_error}}}},
        // ---- Refused whatever stands there, as its open would be.
        writer_case{"a_read_only_plan_with_a_second_name_is_refused", something_else, {{op::write_refusal, denied}},
                    op::none, 13, "Runtime error 13: cannot create Reading_Schedule.txt: permission denied",
                    plan_after::untouched, old_bytes, temporary_after::never_made, checked},
        writer_case{"a_directory_in_the_plans_place_is_refused", something_else,
                    {{op::write_refusal, is_a_directory}, {op::open_in_place, is_a_directory}}, op::none, 21,
                    "Runtime error 21: cannot create Reading_Schedule.txt: is a directory", plan_after::untouched,
                    old_bytes, temporary_after::never_made, checked},
        // ---- Links, several names, special files: in place, as they always were.
        writer_case{"a_link_is_written_in_place", something_else, {}, op::none, 0, "",
                    plan_after::written_in_place, new_bytes, temporary_after::never_made, joined(checked, in_place)},
        writer_case{"an_in_place_create_fails_with_its_error", something_else, {{op::open_in_place, no_reader}},
                    op::none, 6, "Runtime error 6: cannot create Reading_Schedule.txt: no reader",
                    plan_after::untouched, old_bytes, temporary_after::never_made, {"look", "write_refusal", "open_in_place"}},
        writer_case{"a_first_plan_where_no_temporary_file_may_go_is_created_in_place", nothing,
                    {{op::create_temporary, denied}}, op::none, 0, "", plan_after::written_in_place, new_bytes,
                    temporary_after::never_made, joined({"look", "create_temporary"}, in_place_first)}),
    [](const testing::TestParamInfo<writer_case>& param) { return std::string(param.param.name); });

// The check before the questions, against every row: where it stops, the write
// would have stopped with the same status and words; it never stops a write that
// would have gone through; and it asks questions only, never making, opening or
// changing anything.
TEST_P(write_plan_file_cases, the_check_before_the_questions_stops_only_as_the_write_does) {
  const writer_case& c = GetParam();
  fake_file_ops ops;
  set_up(ops, c);
  const auto files_before = ops.files;
  try {
    check_plan_file(ops, plan);
  } catch (const program_stop& stop) {
    EXPECT_EQ(c.dies_at, op::none) << "the write was not refused";
    EXPECT_EQ(stop.status(), c.status);
    EXPECT_EQ(std::string(stop.what()), c.report);
    EXPECT_EQ(stop.stream(), report_stream::standard_output);
  }
  for (const std::string& call : ops.calls) {
    EXPECT_TRUE(call == "look" || call == "write_refusal" || call == "create_refusal") << call;
  }
  EXPECT_EQ(ops.files.size(), files_before.size());
  for (const auto& [name, file] : files_before) {
    ASSERT_TRUE(ops.files.contains(name));
    EXPECT_EQ(ops.files.at(name).bytes, file.bytes);
  }
  EXPECT_FALSE(ops.open);
  EXPECT_EQ(ops.noted, "");
}

// The rows where the check must see the refusal coming: a read-only old plan, a
// directory where no file may go, a read-only file system.
struct check_case {
  const char* name;
  standing stands;
  std::map<op, int> answers;
  int status;          // 0: it lets the run go on
  const char* report;
  std::vector<std::string> calls;
};

void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

class check_plan_file_cases : public testing::TestWithParam<check_case> {};

TEST_P(check_plan_file_cases, stops_before_the_questions_only_where_the_write_is_sure_to_be_refused) {
  const check_case& c = GetParam();
  fake_file_ops ops;
  ops.standing = {c.stands.what, std::nullopt, c.stands.names_fixed};
  ops.failures = c.answers;
  int status = 0;
  std::string report;
  try {
    check_plan_file(ops, plan);
  } catch (const program_stop& stop) {
    status = stop.status();
    report = stop.what();
  }
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(report, c.report);
  EXPECT_EQ(ops.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    answers, check_plan_file_cases,
    testing::Values(
        check_case{"a_writable_old_plan", sole_file, {}, 0, "", checked},
        check_case{"a_read_only_old_plan", sole_file, {{op::write_refusal, denied}}, 13,
                   "Runtime error 13: cannot create Reading_Schedule.txt: permission denied", checked},
        check_case{"a_read_only_old_plan_where_names_stay", sole_file_where_names_stay,
                   {{op::write_refusal, denied}}, 13,
                   "Runtime error 13: cannot create Reading_Schedule.txt: permission denied", checked},
        check_case{"a_directory_that_takes_a_first_plan", nothing, {}, 0, "", {"look", "create_refusal"}},
        check_case{"a_directory_closed_to_a_first_plan", nothing, {{op::create_refusal, denied}}, 13,
                   "Runtime error 13: cannot create Reading_Schedule.txt: permission denied",
                   {"look", "create_refusal"}},
        check_case{"a_read_only_file_system", nothing, {{op::create_refusal, read_only}}, 30,
                   "Runtime error 30: cannot create Reading_Schedule.txt: read-only file system",
                   {"look", "create_refusal"}},
        // A directory closed to new files only matters where the plan is missing:
        // an old plan this user may write is written in place there.
        check_case{"a_closed_directory_with_a_writable_plan", sole_file, {{op::create_refusal, denied}}, 0, "",
                   checked},
        // Whatever stands there, a plan with several names, a link to one, a
        // directory: the refusal its open is sure to meet.
        check_case{"a_writable_plan_with_a_second_name", something_else, {{op::create_refusal, denied}}, 0, "",
                   checked},
        check_case{"a_read_only_plan_with_a_second_name", something_else, {{op::write_refusal, denied}}, 13,
                   "Runtime error 13: cannot create Reading_Schedule.txt: permission denied", checked},
        check_case{"a_directory_in_the_plans_place", something_else, {{op::write_refusal, is_a_directory}}, 21,
                   "Runtime error 21: cannot create Reading_Schedule.txt: is a directory", checked}),
    [](const testing::TestParamInfo<check_case>& param) { return std::string(param.param.name); });

TEST(write_plan_file, the_replacement_takes_over_what_the_old_file_had_and_a_first_plan_gets_nothing_to_keep) {
  fake_file_ops ops;
  ops.files[plan] = {old_plan, 1};
  ops.standing = {kind::sole_regular, plan_file_ops::attributes{0640, 1000, 100, {{"user.origin", "printed"}}}};
  write_plan_file(ops, plan, new_plan);
  ASSERT_TRUE(ops.taken_over.has_value());
  ASSERT_TRUE(ops.taken_over->keep.has_value());
  EXPECT_EQ(ops.taken_over->keep->permissions, 0640u);
  EXPECT_EQ(ops.taken_over->keep->owner, 1000u);
  EXPECT_EQ(ops.taken_over->keep->group, 100u);
  EXPECT_EQ(ops.taken_over->keep->extended,
            (std::vector<std::pair<std::string, std::string>>{{"user.origin", "printed"}}));

  fake_file_ops fresh;
  write_plan_file(fresh, plan, new_plan);
  ASSERT_TRUE(fresh.taken_over.has_value());
  EXPECT_EQ(fresh.taken_over->what, kind::missing);
  EXPECT_FALSE(fresh.taken_over->keep.has_value());
}

}  // namespace
}  // namespace versewright
