// The fault sweep, as SQLite's tests fail each I/O in turn: every system call of
// a whole run of the program, one at a time, made to fail with an error that
// call can really meet, or followed by a fatal signal. Six scenes are swept: a
// first plan with none before, a replace of an old plan, and writes in place
// over an old plan that has a second hard link: shorter than the new one,
// longer (cut first), on a file system that can reserve no room (fallocate
// failing with EOPNOTSUPP in every run), and there with the disk filling up
// halfway through the write past the old end (a preload, disk_fills_at_plan.cpp,
// as strace's errors never let a call do part of its work), so that each
// case's fault is the second of its run. After each, whatever the fault:
//   - the terminal is given back as it was before the run (line editing, echo,
//     signals, every flag and control character of it),
//   - the screen, read back through libvterm, has the terminal's own colours,
//     a visible cursor in the terminal's own colour, and every cell from the
//     cursor on in the terminal's own background (unless the fault was the
//     terminal refusing the very write that gives those back),
//   - the directory holds the old plan or the new one, byte for byte, and
//     nothing else (no temporary file left behind),
//   - the status is 0 only with the new plan in place,
//   - written in place, the plan's other name still shows the same file.
// At the end of the file, the faults no scene meets, each in a run set up for
// it and held to what the program promises there (missed_faults).
//
// strace does the faulting (its syscall injection: -e inject=CALL:error=E:when=N
// or :signal=S:when=N, counted per call's name in the program's process), as it
// reaches every system call, the C library's own included, where a preloaded
// shim would see only the calls made through the library's exported names. A
// clean run is traced first (the shortest of three); each call occurrence it
// made is then a case, numbered per call's name as strace counts them. The
// program's pauses are cut to nothing by a preloaded sleep (instant_sleep.cpp)
// that still makes the system call, so a whole run takes a fraction of a
// second.
//
// Which cases run: those whose call touches the plan file, its directory or
// the terminal's mode, and the calls right beside each (the signal mask held
// around a step, the foreground asked before a mode change), every one of
// them; of the rest a sample, drawn with a seed printed at the start.
//   VERSEWRIGHT_SWEEP_SEED=N     draws the sample with this seed (to rerun one)
//   VERSEWRIGHT_SWEEP=all        runs every case (about 15000 in the six scenes: under a
//                                minute with the scenes side by side, 8 at once each)
//   VERSEWRIGHT_SWEEP_SAMPLE=N   cases of the rest drawn per scene (default 300 for the
//                                first three, 40 for the others, whose rest is theirs)
//   VERSEWRIGHT_SWEEP_JOBS=N     runs at once (default: two per core, at most 8)
//   VERSEWRIGHT_SWEEP_LIST=1     prints each case as it ends, with the run's status
//   VERSEWRIGHT_SWEEP_RECORD=DIR keeps strace's record of each clean run there
//
// The sweep was tried against a missing signal hold: with the hold around the
// temporary file's making (the signals held in posix_plan_file_ops::
// create_temporary, console/plan_file/posix/file_ops.cpp, from before the
// create's open until its name is noted for removal) taken out, the fatal
// signal sent right after that openat ends the program before the name is
// noted, and the directory keeps Reading_Schedule.txt.XXXXXX beside the plan:
// the replace run's case (that openat, SIGHUP) and the first plan's (SIGINT)
// both fail, and nothing else changes. And against the write in place's undo:
// taken out, the longer old plan's scene fails at its pwrite64 (EIO, ENOSPC),
// the old plan cut to the new one's length; with its steps tried once only,
// the filled disk's scene fails at the cut back (ftruncate, EIO), the old plan
// followed by half of the new one's end.

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/session.h"
#include "harness/temp_dir.h"
#include "plan_file_checks.h"
#include "screen_checks.h"
#include "tests/extended_attributes.h"
#include "tests/file_flags.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ==== The runs swept ====

// The old plans: real plans of other counts, shorter than the new one (by 2
// bytes, and by 66) and longer, which a write in place must cut.
const std::string& old_plan() {
  static const std::string text = plan_for(900);
  return text;
}
const std::string& shorter_old_plan() {
  static const std::string text = plan_for(369);
  return text;
}
const std::string& longer_old_plan() {
  static const std::string text = plan_for(900, 300);
  return text;
}
const std::string& new_plan() {
  static const std::string text = plan_for(1200);
  return text;
}

// A fault: the `occurrence`th call of `call` made to fail with `error`, or,
// when `error` is 0, followed by `signal`; an occurrence of 0 is every call of
// that name. No fault at all: a clean run.
struct fault {
  std::string call;
  std::size_t occurrence = 0;
  int error = 0;
  int signal = 0;

  std::string injection() const {
    std::string option = "inject=" + call + ":";
    option += error != 0 ? std::string("error=") + strerrorname_np(error) : std::string("signal=") + sigabbrev_np(signal);
    return occurrence == 0 ? option : option + ":when=" + std::to_string(occurrence);
  }
  std::string describe() const {
    const std::string what = error != 0 ? strerrorname_np(error) : std::string("SIG") + sigabbrev_np(signal);
    return call + (occurrence == 0 ? std::string(" every time") : " #" + std::to_string(occurrence)) + " " + what;
  }
};

const std::string& instant_sleep() {
  static const std::string path = VERSEWRIGHT_INSTANT_SLEEP;
  return path;
}

enum class scenario {
  first_plan,
  replace,
  in_place,
  in_place_over_a_longer_plan,
  in_place_unreserved,
  in_place_full_past_the_end,
};

// How each scene's runs start, and the faults every run of it carries (its
// clean run's included): a file system that can reserve no room (fallocate
// failing with EOPNOTSUPP) and a disk that fills up past the old end make the
// write in place take its other ways, and each case's fault comes on top of
// them.
struct scene {
  const char* name;
  const std::string* old_plan;  // none: a first plan
  bool second_link;             // the plan has another name: written in place from the start
  std::vector<fault> standing;
  bool disk_fills;              // halfway through the first write to the plan (disk_fills_at_plan.cpp)
  int clean_status;             // of the run with the scene's own faults alone
  std::size_t sample;           // cases drawn from the rest (VERSEWRIGHT_SWEEP_SAMPLE for all)
};

const scene& scene_of(scenario run) {
  const fault cannot_reserve{"fallocate", 0, EOPNOTSUPP, 0};
  static const scene scenes[] = {
      {"first_plan", nullptr, false, {}, false, 0, 300},
      {"replace", &old_plan(), false, {}, false, 0, 300},
      {"in_place", &old_plan(), true, {}, false, 0, 300},
      // Cut first, then written; a failure after the cut puts the old plan's
      // tail back too.
      {"in_place_over_a_longer_plan", &longer_old_plan(), true, {}, false, 0, 40},
      // What lies past the old end first.
      {"in_place_unreserved", &old_plan(), true, {cannot_reserve}, false, 0, 40},
      // And the disk fills up halfway through that: cut back, the old plan
      // kept, and every call after it failed in turn too (the cut back among
      // them: two faults in one run).
      {"in_place_full_past_the_end", &shorter_old_plan(), true, {cannot_reserve}, true, 101, 40},
  };
  return scenes[static_cast<std::size_t>(run)];
}

const char* name_of(scenario run) { return scene_of(run).name; }

// Whether `call` is one a scene fails by itself, and so not swept there.
bool standing_call(const scene& setup, const std::string& call) {
  return std::any_of(setup.standing.begin(), setup.standing.end(),
                     [&call](const fault& each) { return each.call == call; });
}

// The strace command a run goes through, recording into `trace`: every call
// of a clean run, or only the calls the faults name.
std::vector<std::string> traced_with(const fs::path& trace, const std::vector<fault>& faults, bool every_call,
                                     bool disk_fills = false) {
  std::string preloads = instant_sleep();
  if (disk_fills) preloads += std::string(":") + VERSEWRIGHT_DISK_FILLS_AT_PLAN;
  std::vector<std::string> command{VERSEWRIGHT_STRACE, "-f", "-q", "-s", "48", "-o", trace.string(), "-E",
                                   "LD_PRELOAD=" + preloads};
  if (!every_call) {
    // strace stops the program at those calls alone when a seccomp filter
    // picks them out (--seccomp-bpf, many times faster), but then never sends
    // an injected signal (strace 6.1): a signal's cases are stopped at every
    // call.
    const bool signals = std::any_of(faults.begin(), faults.end(), [](const fault& each) { return each.error == 0; });
    if (!signals) command.emplace_back("--seccomp-bpf");
    std::string names;
    for (const fault& each : faults) names += (names.empty() ? "" : ",") + each.call;
    command.insert(command.end(), {"-e", "trace=" + names});
  }
  for (const fault& each : faults) command.insert(command.end(), {"-e", each.injection()});
  command.emplace_back("--");
  return command;
}

// What a run left.
struct outcome {
  exit_status status;
  termios mode{};
  bool mode_read = false;
  std::vector<std::string> names;  // in the plan's directory
  std::optional<std::string> plan;
  std::optional<std::string> other_name;  // the in-place run's second link
  std::string screen;
  std::string screen_kept;  // what the screen still shows of the program's (screen_kept_of), or empty
  std::string trace;        // strace's record of the run
};

// ==== The screen as the run left it ====

// What the screen still shows of the program's once it has ended: its
// colours in the pen, a hidden cursor, the cursor in the program's colour, or
// cells from the cursor on in its black. Empty when the terminal has its own
// again.
std::string screen_kept_of(const vt_screen& s) {
  std::string kept;
  if (s.pen_color() != default_color || s.pen_background() != default_color) kept += " the program's colours;";
  if (!s.cursor_visible()) kept += " the cursor hidden;";
  if (!s.cursor_color().empty()) kept += " the cursor in " + s.cursor_color() + ";";
  const cursor_position at = s.cursor();
  for (int row = at.row; row < s.rows() && kept.find("black") == std::string::npos; ++row) {
    for (int col = row == at.row ? at.col : 0; col < s.cols(); ++col) {
      if (s.background_at(row, col) != default_color) {
        kept += " the program's black from the cursor on;";
        break;
      }
    }
  }
  return kept;
}

// A write the terminal was made to refuse that held the reset itself: what
// gives the terminal its colours and cursor back never reached it, so the
// screen tells nothing of the program.
bool reset_refused(const fault& injected, const std::string& hit) {
  return injected.error != 0 && injected.call == "write" && hit.find("\\33[0m") != std::string::npos;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A key answered at its question; where the question never showed (a fault hit
// its drawing) but the program still runs, typed all the same, as a user would
// type into a screen that failed to draw.
void answer(session& run, std::size_t nth, std::string_view keys) {
  if (run.answer_prompt(nth, keys, 5s)) return;
  if (run.child().wait_exit(session::clock::now())) return;
  try {
    run.type(keys);
    run.type("\r");
  } catch (const std::exception&) {
    // The terminal went with the program.
  }
}

// One whole run under strace, the questions answered 1 and 1200: a clean one
// (no fault), whose every call strace records, or one with a fault.
outcome run_once(scenario run_kind, const std::optional<fault>& injected) {
  const scene& setup = scene_of(run_kind);
  temp_dir dir;
  temp_dir elsewhere;  // the in-place run's second link and strace's record
  if (setup.old_plan != nullptr) dir.write(plan_file, *setup.old_plan);
  if (setup.second_link) fs::create_hard_link(dir / plan_file, elsewhere / "second_link");
  const fs::path trace = elsewhere / "trace";

  launch_options options = in(dir);
  // A fatal signal that dumps core would leave a core file in the directory.
  options.limits.push_back({RLIMIT_CORE, 0});
  // Only the faulted call (and the scene's own) is recorded in a faulted run.
  std::vector<fault> faults = setup.standing;
  if (injected) faults.push_back(*injected);
  options.run_through = traced_with(trace, faults, !injected, setup.disk_fills);

  outcome result;
  {
    session run(options);
    answer(run, 1, "1");
    answer(run, 2, "1200");
    result.status = run.finish(30s);
    const int fd = run.child().terminal_fd();
    result.mode_read = fd >= 0 && ::tcgetattr(fd, &result.mode) == 0;
    result.screen = run.screen().dump();
    result.screen_kept = screen_kept_of(run.screen());
  }
  result.names = names_in(dir);
  if (dir.exists(plan_file)) result.plan = read_file(dir / plan_file);
  if (setup.second_link) result.other_name = read_file(elsewhere / "second_link");
  result.trace = read_file(trace);
  return result;
}

// The terminal's settings before the program ran: those of a new
// pseudo-terminal, as the harness opens one for each run.
const termios& fresh_mode() {
  static const termios mode = [] {
    int master = -1;
    int slave = -1;
    termios settings{};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::tcgetattr(master, &settings);
    ::close(slave);
    ::close(master);
    return settings;
  }();
  return mode;
}

// Empty when the run kept every promise; otherwise what it broke.
std::string broken_promises(scenario run_kind, const outcome& result, bool judge_screen = true) {
  std::ostringstream out;
  if (judge_screen && !result.screen_kept.empty()) out << "  the screen keeps" << result.screen_kept << "\n";
  const termios& before = fresh_mode();
  if (!result.mode_read) {
    out << "  the terminal's settings could not be read\n";
  } else if (result.mode.c_iflag != before.c_iflag || result.mode.c_oflag != before.c_oflag ||
             result.mode.c_cflag != before.c_cflag || result.mode.c_lflag != before.c_lflag ||
             !std::equal(std::begin(before.c_cc), std::end(before.c_cc), std::begin(result.mode.c_cc))) {
    out << std::hex << "  the terminal is left with iflag " << result.mode.c_iflag << " oflag " << result.mode.c_oflag
        << " lflag " << result.mode.c_lflag << " (it had " << before.c_iflag << ", " << before.c_oflag << ", "
        << before.c_lflag << ")" << std::dec << (result.mode.c_lflag & ICANON ? "" : ": no line editing")
        << (result.mode.c_lflag & ECHO ? "" : ", no echo") << "\n";
  }
  const std::string* const old_plan = scene_of(run_kind).old_plan;
  const bool plan_expected = old_plan != nullptr;
  const std::vector<std::string> just_the_plan{plan_file};
  if (result.names != just_the_plan && !(result.names.empty() && !plan_expected)) {
    out << "  the directory holds:";
    for (const std::string& name : result.names) out << " " << name;
    out << (result.names.empty() ? " nothing" : "") << "\n";
  }
  const bool old_kept = result.plan ? plan_expected && *result.plan == *old_plan : !plan_expected;
  const bool new_made = result.plan && *result.plan == new_plan();
  if (result.plan && !old_kept && !new_made) {
    const ::testing::AssertionResult nearest = same_bytes(*result.plan, plan_expected ? *old_plan : new_plan());
    out << "  the plan is neither the old one nor the new one: " << nearest.message() << "\n";
  } else if (!result.plan && plan_expected) {
    out << "  the old plan is gone\n";
  }
  if (result.status.exited_with(0) && !new_made) out << "  the status is 0 without the new plan\n";
  if (!result.status.exited && !result.status.signaled) out << "  the program did not end within 30 s\n";
  if (result.other_name && result.plan && *result.other_name != *result.plan) {
    out << "  the plan's second link no longer shows the plan: it was replaced, not written in place\n";
  }
  return out.str();
}

// ==== The clean run's calls ====

struct traced_call {
  std::string name;
  std::size_t occurrence = 0;  // counted from 1 per name, as strace's when= counts
  std::string line;            // as strace recorded it
  bool exhaustive = false;     // touches the plan, its directory, the terminal's mode or the signal mask
  bool preload = false;        // the loading of the sweep's own preloaded sleep
};

// The calls a sweep leaves out, and why: an error from them is no state the
// program can be in (the kernel never fails them, or fails them only by ending
// the process), so a run with one tells nothing.
const std::map<std::string, std::string>& calls_left_out() {
  static const std::map<std::string, std::string> left_out{
      {"exit_group", "ends the process; it cannot fail"},
      {"rt_sigreturn", "the kernel's return from a signal handler; an error would resume nowhere"},
      {"execve", "strace's own start of the program: a failure there is strace's report"},
  };
  return left_out;
}

// Calls that fail only when given a bad argument or a bad address, a mistake
// in the program and not a state of the system: they get only the signal.
const std::set<std::string>& calls_that_cannot_fail() {
  static const std::set<std::string> calls{
      "arch_prctl", "fcntl",      "getpgrp",         "getpid",          "gettid",        "kill",
      "munmap",     "prlimit64",  "rt_sigaction",    "rt_sigpending",   "rt_sigprocmask", "set_robust_list",
      "set_tid_address", "umask",
  };
  return calls;
}

// The errors a call can really meet: one for most, and for a mode change made
// after the output drains both the hang-up's EIO and the EINTR a signal
// arriving meanwhile gives.
std::vector<int> fitting_errors(const traced_call& call) {
  if (calls_that_cannot_fail().count(call.name) != 0) return {};
  // The plan file's own second errors: a temporary name another file took
  // meanwhile (tried again under another), a file system that cannot reserve
  // told from a full one, and an overwrite that finds no room, as on a file
  // system that copies on write (btrfs, reflinked XFS) whatever was reserved.
  if (call.name == "openat" && call.line.find("O_EXCL") != std::string::npos) return {EACCES, EEXIST};
  if (call.name == "fallocate") return {ENOSPC, EOPNOTSUPP};
  if (call.name == "pwrite64") return {EIO, ENOSPC};
  if (call.name == "ioctl") {
    if (call.line.find("TIOCGPGRP") != std::string::npos) return {ENOTTY};
    if (call.line.find("TCSETSW") != std::string::npos || call.line.find("TCSETSF") != std::string::npos) {
      return {EIO, EINTR};
    }
    if (call.line.find("FS_IOC_") != std::string::npos) return {ENOTTY};
    return {EIO};
  }
  static const std::map<std::string, int> errors{
      {"access", EACCES},     {"brk", ENOMEM},        {"clock_nanosleep", EINTR}, {"close", EIO},
      {"faccessat2", EACCES}, {"fallocate", ENOSPC},  {"fchmod", EPERM},          {"fchown", EPERM},
      {"fdatasync", EIO},     {"fgetxattr", EIO},     {"flistxattr", EIO},        {"fremovexattr", ENOTSUP},
      {"fsetxattr", ENOSPC},  {"fstat", EIO},         {"fsync", EIO},             {"ftruncate", EIO},
      {"futex", EINTR},       {"getrandom", ENOSYS},  {"lgetxattr", EIO},         {"linkat", EMLINK},
      {"llistxattr", EIO},    {"lseek", EIO},         {"mmap", ENOMEM},           {"mprotect", ENOMEM},
      {"newfstatat", EACCES}, {"openat", EACCES},     {"poll", EINTR},            {"ppoll", EINTR},
      {"pread64", EIO},       {"pselect6", EINTR},    {"read", EIO},              {"rename", EIO},
      {"renameat", EIO},      {"renameat2", EIO},     {"rseq", ENOSYS},           {"statx", EACCES},
      {"unlink", EIO},        {"unlinkat", EIO},      {"write", EIO},             {"writev", EIO},
  };
  // Any call not named above: the error any call that reaches a device may meet.
  const auto found = errors.find(call.name);
  return {found != errors.end() ? found->second : EIO};
}

// The fatal signals, taken in turn: a user's kill, a closed window, Ctrl-C, Ctrl-\.
int signal_for(std::size_t index) {
  static constexpr int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  return signals[index % std::size(signals)];
}

// The terminal's mode, read or set (tcgetattr, tcsetattr with any of its
// actions), as strace names the requests.
bool mode_request(const std::string& arguments) {
  static const std::regex request(R"(^\d+, (?:[A-Z_]+ or )?TC(?:GETS|SETS|SETSW|SETSF)\b)");
  return std::regex_search(arguments, request);
}

// The calls the clean run made, each numbered, read from strace's record
// ("PID name(arguments) = result"; one cut by a signal is counted where it
// started). A call touches the plan when it names the plan or its directory,
// works on a descriptor opened on one of them (the plan, its temporary file,
// the directory), or is an open or a call that syncs, renames, links, removes
// or gives a file its owner, mode or length; it touches the terminal's mode as
// a mode request, an fcntl (the descriptors' flags) or a kill (the stop). Those
// are swept whole,
// and so are the calls right before and after each: the signal mask held
// around a step, the foreground asked before a mode change.
std::vector<traced_call> calls_in(const std::string& trace) {
  static const std::regex call_line(R"(^\d+ +([a-z0-9_]+)\((.*)$)");
  static const std::regex returned_fd(R"(= (\d+)(?: |$))");
  static const std::regex first_fd(R"(^(\d+)[,)])");
  // Every open and every call that makes a file lasting or names it, whatever
  // it is on (a few a run); the descriptors' flags, the stop, the temporary
  // file's name.
  static const std::set<std::string> whole_calls{
      "open",    "openat",    "fsync",  "fdatasync", "rename", "renameat", "renameat2", "link",  "linkat",
      "unlink",  "unlinkat",  "fchmod", "fchown",    "ftruncate", "fallocate", "fcntl", "kill", "getrandom"};
  std::vector<traced_call> calls;
  std::vector<bool> touches;
  std::map<std::string, std::size_t> counts;
  std::set<std::string> plan_fds;
  std::string preload_fd;  // while the loader reads a preloaded library of the sweep's
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch parts;
    if (!std::regex_match(line, parts, call_line)) continue;
    traced_call call;
    call.name = parts[1];
    call.occurrence = ++counts[call.name];
    call.line = line;
    const std::string arguments = parts[2];
    std::smatch fd;
    const auto preloaded = [&arguments](const std::string& library) {
      return arguments.find(fs::path(library).filename().string()) != std::string::npos;
    };
    if (call.name == "openat" && (preloaded(instant_sleep()) || preloaded(VERSEWRIGHT_DISK_FILLS_AT_PLAN)) &&
        std::regex_search(arguments, fd, returned_fd)) {
      preload_fd = fd[1];
    }
    call.preload = !preload_fd.empty();
    if (call.name == "close" && std::regex_search(arguments, fd, first_fd) && fd[1] == preload_fd) preload_fd.clear();
    const bool on_plan_fd = std::regex_search(arguments, fd, first_fd) && plan_fds.count(fd[1]) != 0;
    // By name, not as text written to the screen (a dot, the plan's name in a sentence).
    const bool names_plan = call.name != "write" && (arguments.find(plan_file) != std::string::npos ||
                                                     arguments.find("AT_FDCWD, \".\"") != std::string::npos);
    if (names_plan && (call.name == "openat" || call.name == "open") && std::regex_search(arguments, fd, returned_fd)) {
      plan_fds.insert(fd[1]);
    }
    if (on_plan_fd && call.name == "close") plan_fds.erase(fd[1]);
    touches.push_back(on_plan_fd || names_plan || (call.name == "ioctl" && mode_request(arguments)) ||
                      whole_calls.count(call.name) != 0);
    calls.push_back(std::move(call));
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    calls[i].exhaustive = touches[i] || (i > 0 && touches[i - 1]) || (i + 1 < calls.size() && touches[i + 1]);
  }
  return calls;
}

// ==== Known failures ====
// Faults the program does not yet survive, each found by this sweep: the case
// still runs and what it broke is printed, but it does not fail the sweep; one
// that passes again is printed too, to be taken off the list. Matched by the
// call's name, the fault, and either the call's occurrence (for the calls
// every run makes alike at its start) or a piece of the line of the call the
// fault fell on (occurrence numbers move whenever the program's calls do).

struct known_failure {
  const char* call;
  std::size_t occurrence;  // 0: any
  const char* line_holds;  // in the line of the call the fault fell on
  int error;               // the error's case, or 0: the signal's
  const char* why;
};

const std::vector<known_failure>& known_failures() {
  // Faults the program is known not to survive yet, each printed as such
  // with its reason rather than left out of the sweep. None now.
  static const std::vector<known_failure> known{
  };
  return known;
}

const known_failure* known_for(const traced_call& call, const fault& injected) {
  for (const known_failure& known : known_failures()) {
    if (call.name == known.call && (known.occurrence == 0 || known.occurrence == call.occurrence) &&
        call.line.find(known.line_holds) != std::string::npos && known.error == injected.error) {
      return &known;
    }
  }
  return nullptr;
}

// ==== The sweep ====

struct sweep_case {
  traced_call call;
  fault injected;
};

std::optional<std::uint64_t> number_from(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::stoull(value);
}

bool sweep_everything() {
  const char* value = std::getenv("VERSEWRIGHT_SWEEP");
  return value != nullptr && std::string_view(value) == "all";
}

std::uint64_t sweep_seed() {
  static const std::uint64_t seed = [] {
    if (auto chosen = number_from("VERSEWRIGHT_SWEEP_SEED")) return *chosen;
    return static_cast<std::uint64_t>(std::random_device{}()) << 32 | std::random_device{}();
  }();
  return seed;
}

std::vector<sweep_case> cases_of(const scene& setup, const std::vector<traced_call>& calls, std::uint64_t seed) {
  std::vector<sweep_case> chosen;
  std::vector<sweep_case> rest;
  std::size_t signal_turn = 0;
  for (const traced_call& call : calls) {
    if (calls_left_out().count(call.name) != 0 || call.preload || standing_call(setup, call.name)) continue;
    std::vector<fault> faults;
    for (const int error : fitting_errors(call)) faults.push_back(fault{call.name, call.occurrence, error, 0});
    faults.push_back(fault{call.name, call.occurrence, 0, signal_for(signal_turn++)});
    for (fault& each : faults) {
      (call.exhaustive || sweep_everything() ? chosen : rest).push_back(sweep_case{call, std::move(each)});
    }
  }
  std::mt19937_64 draw(seed);
  std::shuffle(rest.begin(), rest.end(), draw);
  rest.resize(std::min<std::size_t>(rest.size(), number_from("VERSEWRIGHT_SWEEP_SAMPLE").value_or(setup.sample)));
  chosen.insert(chosen.end(), rest.begin(), rest.end());
  return chosen;
}

unsigned sweep_jobs() {
  if (auto chosen = number_from("VERSEWRIGHT_SWEEP_JOBS")) return std::max<unsigned>(1, static_cast<unsigned>(*chosen));
  return std::clamp(2 * std::thread::hardware_concurrency(), 2u, 8u);
}

// The faulted call, the signals and the end, from a faulted run's record (the
// faulted call's name only: the one strace stops at).
std::string what_strace_saw(const std::string& trace) {
  std::string seen;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(INJECTED)") != std::string::npos || line.find(" --- ") != std::string::npos ||
        line.find(" +++ ") != std::string::npos) {
      seen += "    " + line + "\n";
    }
  }
  return seen;
}

// Whether the fault happened: strace marks an injected error on the call's
// line, and records the injected signal's arrival (the kernel's own sending,
// SI_KERNEL, never a kill from elsewhere).
bool reached(const fault& injected, const std::string& trace) {
  if (injected.error != 0) {
    // On a call of its own name: a scene's own faults are marked so too.
    const std::regex injected_line("^\\d+ +" + injected.call + "\\(.*\\(INJECTED\\)");
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_search(line, injected_line)) return true;
    }
    return false;
  }
  const std::string name = std::string("SIG") + sigabbrev_np(injected.signal);
  return trace.find("--- " + name + " {si_signo=" + name + ", si_code=SI_KERNEL}") != std::string::npos;
}

// The calls of the fault's name in the faulted run's record (strace traces
// that name alone there).
std::vector<std::string> calls_named(const fault& injected, const std::string& trace) {
  const std::regex call_line("^\\d+ +" + injected.call + "\\(");
  std::vector<std::string> found;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, call_line)) found.push_back(line);
  }
  return found;
}

// A call as two runs can both make it: its name and first arguments, with the
// process ID, addresses, signal sets, the terminal's number and the temporary
// file's random letters taken out. A buffer's call keeps only its first
// argument (the buffer shows its bytes, or its address where the call failed
// before filling it); a memory call only its name (its addresses and lengths
// differ from run to run).
std::string shape_of(const std::string& line) {
  static const std::regex pid(R"(^\d+ +)");
  static const std::regex address(R"(0x[0-9a-f]+)");
  static const std::regex set(R"(\[[^\]]*\])");
  static const std::regex suffix(std::string(plan_file) + R"(\.[A-Za-z0-9]{6})");
  static const std::regex terminal(R"(/dev/pts/\d+)");
  static const std::set<std::string> buffer_calls{"read", "pread64", "readv", "write", "writev", "pwrite64", "readlink"};
  static const std::set<std::string> memory_calls{"mmap", "munmap", "mprotect", "brk", "getrandom"};
  std::string shape = std::regex_replace(line, pid, "");
  shape = std::regex_replace(shape, address, "?");
  shape = std::regex_replace(shape, set, "[]");
  shape = std::regex_replace(shape, suffix, std::string(plan_file) + ".XXXXXX");
  shape = std::regex_replace(shape, terminal, "/dev/pts/N");
  const std::size_t open = shape.find('(');
  const std::string name = shape.substr(0, open);
  const int arguments = memory_calls.count(name) != 0 ? 0 : buffer_calls.count(name) != 0 ? 1 : 2;
  std::size_t end = open;
  for (int argument = 0; argument < arguments; ++argument) {
    end = shape.find_first_of(",)", end + 1);
    if (end == std::string::npos || shape[end] == ')') break;
  }
  return shape.substr(0, end);
}

// What a case found: the call its fault fell on, whether the run ended
// before it made that many calls of the name, and what the run broke (empty:
// nothing).
struct case_verdict {
  std::string hit;
  bool not_reached = false;
  std::string broken;
};

// One case. A run may make a few calls more or fewer than the clean one (a
// key read in two parts instead of one, the foreground asked once more), so a
// fault that fell on another kind of call than the clean run's, or on none, is
// tried again, up to three times in all; what the last try that met its fault
// broke stands whatever call it hit. A case none of whose tries came to the
// call is "not reached".
case_verdict run_case(scenario run_kind, const sweep_case& each) {
  std::optional<case_verdict> met;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto started = std::chrono::steady_clock::now();
    const outcome result = run_once(run_kind, each.injected);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    const std::vector<std::string> made = calls_named(each.injected, result.trace);
    case_verdict verdict;
    const bool reached_made = made.size() >= each.injected.occurrence;
    const bool judge_screen = !reached_made || !reset_refused(each.injected, made[each.injected.occurrence - 1]);
    verdict.broken = broken_promises(run_kind, result, judge_screen);
    // A run that made fewer such calls than the occurrence (the clean run read
    // a key in two parts, this one in one) and kept every promise had no fault
    // to meet.
    verdict.not_reached = made.size() < each.injected.occurrence && verdict.broken.empty();
    if (!verdict.not_reached) {
      if (made.size() >= each.injected.occurrence) verdict.hit = made[each.injected.occurrence - 1];
      if (!reached(each.injected, result.trace)) {
        verdict.broken += "  the fault never happened: the run made fewer such calls than the clean one, or the "
                          "signal never arrived\n";
      }
      if (!verdict.broken.empty()) {
        verdict.broken += "  " + result.status.describe() + "; what strace saw of the fault:\n" +
                          what_strace_saw(result.trace) + "  the screen:\n" + result.screen;
      }
      met = verdict;
    }
    if (std::getenv("VERSEWRIGHT_SWEEP_LIST") != nullptr) {
      std::ostringstream line;
      line << name_of(run_kind) << " " << each.injected.describe() << ": " << result.status.describe() << " in "
           << took.count() << " s"
           << (verdict.not_reached ? ", not reached" : verdict.broken.empty() ? "" : ", BROKEN") << "\n    "
           << verdict.hit.substr(0, 150) << "\n";
      std::cout << line.str() << std::flush;
    }
    if (met && shape_of(met->hit) == shape_of(each.call.line)) break;
  }
  if (met) return *met;
  case_verdict none;
  none.not_reached = true;
  return none;
}

// Runs the cases in `jobs` processes at once, each forked from this one (the
// test runner is one thread: a fork copies nothing half-done), each taking
// every jobs-th case and leaving its verdict on each in a file: the call hit
// on the first line, what broke after it. Processes, not threads: a
// pseudo-terminal's slave side, open in this process for the moment of a
// fork, would leak into another thread's program and keep that terminal from
// ever closing.
std::vector<case_verdict> run_cases(scenario run_kind, const std::vector<sweep_case>& cases,
                                    const fs::path& verdicts) {
  const unsigned jobs = sweep_jobs();
  std::vector<pid_t> workers;
  for (unsigned job = 0; job < jobs; ++job) {
    const pid_t worker = ::fork();
    if (worker < 0) throw std::runtime_error("fork failed");
    if (worker == 0) {
      for (std::size_t index = job; index < cases.size(); index += jobs) {
        case_verdict verdict;
        try {
          verdict = run_case(run_kind, cases[index]);
        } catch (const std::exception& error) {
          verdict.broken = std::string("  the run could not be made: ") + error.what() + "\n";
        }
        std::ofstream(verdicts / std::to_string(index))
            << verdict.hit << "\n" << (verdict.not_reached ? "not reached" : "reached") << "\n" << verdict.broken;
      }
      std::cout.flush();
      ::_exit(0);
    }
    workers.push_back(worker);
  }
  for (const pid_t worker : workers) {
    int status = 0;
    ::waitpid(worker, &status, 0);
  }
  std::vector<case_verdict> found(cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const fs::path file = verdicts / std::to_string(index);
    if (!fs::exists(file)) {
      found[index].broken = "  the case's process ended before its verdict\n";
      continue;
    }
    std::istringstream text(read_file(file));
    std::string reach;
    std::getline(text, found[index].hit);
    std::getline(text, reach);
    found[index].not_reached = reach == "not reached";
    found[index].broken.assign(std::istreambuf_iterator<char>(text), {});
  }
  return found;
}

class fault_sweep : public ::testing::TestWithParam<scenario> {};

TEST_P(fault_sweep, keeps_the_terminal_and_a_whole_plan) {
  if (!fs::exists(VERSEWRIGHT_STRACE)) GTEST_SKIP() << "no strace here (apt-get install strace): it makes the faults";
  const scenario run_kind = GetParam();
  const auto started = std::chrono::steady_clock::now();

  // The clean run: its promises first, then its calls. The fewest calls of
  // three runs: a run that read a key in two parts makes a few calls more, and
  // a case numbered past the usual run's end would meet no fault.
  std::optional<outcome> shortest;
  for (int run = 0; run < 3; ++run) {
    outcome clean = run_once(run_kind, std::nullopt);
    ASSERT_EQ(broken_promises(run_kind, clean), "") << clean.screen;
    ASSERT_TRUE(clean.status.exited_with(scene_of(run_kind).clean_status)) << clean.status.describe() << "\n"
                                                                             << clean.screen;
    if (!shortest || calls_in(clean.trace).size() < calls_in(shortest->trace).size()) shortest = std::move(clean);
  }
  const outcome& clean = *shortest;
  if (const char* keep = std::getenv("VERSEWRIGHT_SWEEP_RECORD"); keep != nullptr && *keep != '\0') {
    std::ofstream(fs::path(keep) / (std::string(name_of(run_kind)) + ".trace")) << clean.trace;
  }
  const std::vector<traced_call> calls = calls_in(clean.trace);
  ASSERT_FALSE(calls.empty()) << "strace recorded no calls:\n" << clean.trace;
  std::map<std::string, std::size_t> per_name;
  for (const traced_call& call : calls) ++per_name[call.name];
  std::cout << "The clean " << name_of(run_kind) << " run made " << calls.size() << " system calls:";
  for (const auto& [name, count] : per_name) std::cout << " " << name << " " << count;
  std::cout << "\n";
  for (const auto& [name, why] : calls_left_out()) std::cout << "Not swept: " << name << ": " << why << "\n";
  for (const fault& each : scene_of(run_kind).standing) {
    std::cout << "Not swept: " << each.call << ": failed in every run of the scene (" << each.describe() << ")\n";
  }
  std::cout << "Not swept: the " << std::count_if(calls.begin(), calls.end(), [](const traced_call& call) { return call.preload; })
            << " calls loading the sweep's own preloaded libraries (the sleep, the disk that fills): a fault there is "
               "the sweep's, and leaves the pauses their whole length\n";

  const std::uint64_t seed = sweep_seed();
  const std::vector<sweep_case> cases = cases_of(scene_of(run_kind), calls, seed);
  std::cout << (sweep_everything() ? "Every case" : "The plan's and terminal's calls, and a sample of the rest")
            << ": " << cases.size() << " cases, seed " << seed
            << " (VERSEWRIGHT_SWEEP_SEED to draw it again, VERSEWRIGHT_SWEEP=all for every case)" << std::endl;

  temp_dir verdicts;
  const std::vector<case_verdict> found = run_cases(run_kind, cases, verdicts.path());
  std::size_t known_seen = 0;
  std::size_t drifted = 0;
  std::size_t not_reached = 0;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const sweep_case& each = cases[index];
    const case_verdict& verdict = found[index];
    if (verdict.not_reached) {
      ++not_reached;
      std::cout << "Not reached in three tries (each run made fewer such calls than the clean one, and kept every "
                   "promise): "
                << each.injected.describe() << "\n  the clean run's call: " << each.call.line << "\n";
      continue;
    }
    // What the fault fell on decides; the clean run's call, when it hit none.
    traced_call hit = each.call;
    if (!verdict.hit.empty()) hit.line = verdict.hit;
    std::string where = "  the call: " + hit.line + "\n";
    if (shape_of(hit.line) != shape_of(each.call.line)) {
      ++drifted;
      where += "  (the clean run's call of that number: " + each.call.line + ")\n";
      std::cout << "Fell on another call than the clean run's: " << each.injected.describe() << "\n" << where;
    }
    const known_failure* known = known_for(hit, each.injected);
    if (known != nullptr) {
      ++known_seen;
      std::cout << (verdict.broken.empty() ? "A known failure no longer fails (take it off the list): "
                                           : "Known failure: ")
                << each.injected.describe() << " (" << known->why << ")\n" << where << verdict.broken;
      continue;
    }
    EXPECT_EQ(verdict.broken, "") << each.injected.describe() << " in the " << name_of(run_kind) << " run\n" << where;
  }
  // A clean run that read a key in two parts leaves its last call or two of
  // a few names past the end of every other run; more than a handful not
  // reached means the clean run is no measure of the others.
  EXPECT_LE(not_reached, std::max<std::size_t>(8, cases.size() / 50))
      << "cases not reached: the sweep tried too little of what it meant to";
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::cout << "Swept " << cases.size() << " cases (" << known_seen << " known failures, " << drifted
            << " that fell on another call than the clean run's after three tries, " << not_reached
            << " not reached) in " << took.count() << " s with " << sweep_jobs() << " runs at once" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(every_call, fault_sweep,
                         ::testing::Values(scenario::first_plan, scenario::replace, scenario::in_place,
                                           scenario::in_place_over_a_longer_plan, scenario::in_place_unreserved,
                                           scenario::in_place_full_past_the_end),
                         [](const ::testing::TestParamInfo<scenario>& each) { return name_of(each.param); });

// ==== Faults the scenes never meet ====
//
// Each in a run set up for it, and what the program must make of it: a
// temporary name taken meanwhile, tried again under another; an attribute
// list or value that grew between asking its size and reading it (ERANGE),
// asked again; a file system that cannot reserve told from a full one; an
// append-only directory and an immutable or append-only plan found by their
// flags, and by statx where the flags cannot be read (FS_IOC_GETFLAGS
// failing); the check before the questions refusing what this user may not
// write. The faulted call is found in a clean run of the same set-up.

enum class plan_ends { kept, replaced, written_in_place };

struct missed_fault_case {
  const char* name;
  const std::string* old_plan;  // none: a first plan
  bool second_link;
  const char* origin;           // the old plan's user.origin, or nullptr
  int directory_flag;           // FS_APPEND_FL on the plan's directory, or 0
  int plan_flag;                // FS_APPEND_FL or FS_IMMUTABLE_FL on the old plan, or 0
  const char* call;
  // The first call of that name whose clean line holds this is faulted, or the
  // last (the write's, where the check before the questions asked the same);
  // with nullptr every call of it on the plan's directory, or (on_plan) on the
  // plan.
  const char* line_holds;
  bool last;
  bool on_plan;
  int error;
  int status;
  const char* report;  // nullptr: the closing line
  plan_ends plan;
  bool before_the_questions = false;
};

void PrintTo(const missed_fault_case& c, std::ostream* os) { *os << c.name; }

// The case's directory and old plan, its flags taken off again at the end so
// that it can be removed.
class case_directory {
 public:
  explicit case_directory(const missed_fault_case& c) : case_(c) {
    if (c.old_plan != nullptr) dir_.write(plan_file, *c.old_plan);
    if (c.second_link) fs::create_hard_link(plan(), elsewhere_ / "second_link");
    if (c.origin != nullptr && !test_support::set_attribute(plan(), "user.origin", c.origin)) {
      failure_ = "cannot set user.origin";
    }
    if (c.plan_flag != 0 && !test_support::set_file_flag(plan().string(), c.plan_flag, true)) failure_ = "this file system keeps no such flag";
    if (c.directory_flag != 0 && !test_support::set_file_flag(dir_.path().string(), c.directory_flag, true)) {
      failure_ = "this file system keeps no such flag for a directory";
    }
    if (c.old_plan != nullptr) inode_ = status_of(plan()).st_ino;
  }
  ~case_directory() {
    if (case_.directory_flag != 0) test_support::set_file_flag(dir_.path().string(), case_.directory_flag, false);
    if (case_.plan_flag != 0 && fs::exists(plan())) test_support::set_file_flag(plan().string(), case_.plan_flag, false);
  }
  case_directory(const case_directory&) = delete;
  case_directory& operator=(const case_directory&) = delete;

  const temp_dir& dir() const { return dir_; }
  fs::path plan() const { return dir_ / plan_file; }
  fs::path trace() const { return elsewhere_ / "trace"; }
  ino_t old_inode() const { return inode_; }
  const std::string& failure() const { return failure_; }

 private:
  const missed_fault_case& case_;
  temp_dir dir_;
  temp_dir elsewhere_;  // the second link and strace's record
  ino_t inode_ = 0;
  std::string failure_;
};

// A run of the program in `where`, answered 1 and 1200 where it asks.
exit_status answered_run(const case_directory& where, const std::vector<std::string>& strace, std::string& screen,
                         bool& asked, std::unique_ptr<session>& kept) {
  launch_options options = in(where.dir());
  options.limits.push_back({RLIMIT_CORE, 0});
  options.run_through = strace;
  kept = std::make_unique<session>(options);
  answer(*kept, 1, "1");
  answer(*kept, 2, "1200");
  const exit_status status = kept->finish(30s);
  screen = kept->screen().dump();
  asked = kept->log().find(menu_question).has_value();
  return status;
}

class missed_faults : public ::testing::TestWithParam<missed_fault_case> {};

TEST_P(missed_faults, are_met_as_the_program_promises) {
  if (!fs::exists(VERSEWRIGHT_STRACE)) GTEST_SKIP() << "no strace here (apt-get install strace): it makes the faults";
  const missed_fault_case& c = GetParam();
  if ((c.directory_flag != 0 || c.plan_flag != 0) && ::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to mark a file or directory append-only or immutable";
  }

  fault injected{c.call, 0, c.error, 0};
  if (c.line_holds != nullptr) {
    // The call's number, from a clean run of the same set-up.
    const case_directory clean(c);
    ASSERT_EQ(clean.failure(), "");
    std::string screen;
    bool asked = false;
    std::unique_ptr<session> run;
    answered_run(clean, traced_with(clean.trace(), {}, true), screen, asked, run);
    for (const traced_call& call : calls_in(read_file(clean.trace()))) {
      if (call.name == c.call && call.line.find(c.line_holds) != std::string::npos) {
        injected.occurrence = call.occurrence;
        if (!c.last) break;
      }
    }
    ASSERT_NE(injected.occurrence, 0u) << "the clean run made no " << c.call << " call holding " << c.line_holds << "\n"
                                       << read_file(clean.trace()).substr(0, 4000);
  }
  const case_directory where(c);
  ASSERT_EQ(where.failure(), "");
  std::vector<std::string> strace = traced_with(where.trace(), {injected}, false);
  if (c.line_holds == nullptr) {
    // Every such call on that path (-P), whichever its number.
    strace.insert(strace.end() - 1, {"-P", (c.on_plan ? where.plan() : where.dir().path()).string()});
  }
  std::string screen;
  bool asked = false;
  std::unique_ptr<session> run;
  const exit_status status = answered_run(where, strace, screen, asked, run);

  EXPECT_TRUE(status.exited_with(c.status)) << status.describe() << "\n" << screen;
  EXPECT_TRUE(reached(injected, read_file(where.trace()))) << "the fault never happened:\n" << read_file(where.trace());
  if (c.report != nullptr) {
    EXPECT_TRUE(shows_report(run->screen(), c.report));
  } else {
    EXPECT_TRUE(run->screen().contains(closing_line)) << screen;
  }
  EXPECT_EQ(asked, !c.before_the_questions) << screen;
  const std::string* const expected = c.plan == plan_ends::kept ? c.old_plan : &new_plan();
  ASSERT_NE(expected, nullptr);
  EXPECT_TRUE(same_bytes(contents(where.plan()), *expected));
  if (c.old_plan != nullptr && c.plan == plan_ends::replaced) {
    EXPECT_NE(status_of(where.plan()).st_ino, where.old_inode()) << "written in place, not replaced";
  } else if (c.old_plan != nullptr) {
    EXPECT_EQ(status_of(where.plan()).st_ino, where.old_inode()) << "replaced, not written in place";
  }
  if (c.origin != nullptr) {
    EXPECT_EQ(test_support::attribute_of(where.plan().string(), "user.origin"), c.origin);
  }
  EXPECT_EQ(names_in(where.dir()), std::vector<std::string>{plan_file}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    each, missed_faults,
    ::testing::Values(
        missed_fault_case{"a_temporary_name_taken_meanwhile_is_tried_again_under_another", &old_plan(), false,
                          nullptr, 0, 0, "openat", "O_EXCL", false, false, EEXIST, 0, nullptr, plan_ends::replaced},
        missed_fault_case{"an_attribute_list_that_grew_is_read_again", &old_plan(), false, "printed at home", 0, 0,
                          "llistxattr", "user.origin", true, false, ERANGE, 0, nullptr, plan_ends::replaced},
        missed_fault_case{"an_attribute_value_that_grew_is_read_again", &old_plan(), false, "printed at home", 0, 0,
                          "lgetxattr", "\"printed at home\"", true, false, ERANGE, 0, nullptr, plan_ends::replaced},
        missed_fault_case{"a_file_system_that_cannot_reserve_gets_the_plan_in_place", &old_plan(), true, nullptr, 0,
                          0, "fallocate", "FALLOC_FL_KEEP_SIZE", false, false, EOPNOTSUPP, 0, nullptr,
                          plan_ends::written_in_place},
        missed_fault_case{"a_full_one_keeps_the_old_plan", &old_plan(), true, nullptr, 0, 0, "fallocate",
                          "FALLOC_FL_KEEP_SIZE", false, false, ENOSPC, 101,
                          "Runtime error 101: cannot write Reading_Schedule.txt: No space left on device",
                          plan_ends::kept},
        missed_fault_case{"the_check_refusing_a_plan_this_user_may_not_write_stops_before_the_questions",
                          &old_plan(), false, nullptr, 0, 0, "faccessat2", "Reading_Schedule.txt", false, false, EACCES,
                          13, "Runtime error 13: cannot create Reading_Schedule.txt: Permission denied",
                          plan_ends::kept, true},
        missed_fault_case{"an_append_only_directory_is_found_by_statx_where_its_flags_cannot_be_read", &old_plan(),
                          false, nullptr, FS_APPEND_FL, 0, "ioctl", nullptr, false, false, ENOTTY, 0, nullptr,
                          plan_ends::written_in_place},
        missed_fault_case{"an_immutable_plan_is_refused_before_the_questions", &old_plan(), false, nullptr, 0,
                          FS_IMMUTABLE_FL, "ioctl", nullptr, false, true, ENOTTY, 1,
                          "Runtime error 1: cannot create Reading_Schedule.txt: Operation not permitted",
                          plan_ends::kept, true},
        missed_fault_case{"an_append_only_plan_is_refused_before_the_questions", &old_plan(), false, nullptr, 0,
                          FS_APPEND_FL, "ioctl", nullptr, false, true, ENOTTY, 1,
                          "Runtime error 1: cannot create Reading_Schedule.txt: Operation not permitted",
                          plan_ends::kept, true}),
    [](const ::testing::TestParamInfo<missed_fault_case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace e2e
