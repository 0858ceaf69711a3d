#pragma once
// One run of the program under test: the process, its terminal as an emulated
// screen, and the log of every byte the terminal received. Tests wait on what the
// screen shows, each wait bounded by a deadline, never by a fixed sleep.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/byte_log.h"
#include "harness/child_process.h"
#include "harness/vt_screen.h"

namespace e2e {

using namespace std::chrono_literals;

// Generous: the program's own pauses add up to about 22 s, and a loaded CI
// machine may run many sessions at once.
inline constexpr std::chrono::milliseconds default_limit = 60s;

// The program under test: the one built beside these tests, or the one named by
// VERSEWRIGHT_E2E_PROGRAM (a cross-built program, such as an ARM one).
const std::string& program_path();
// What runs that program, from VERSEWRIGHT_E2E_EMULATOR (words split at spaces,
// the first a full path, e.g. "/usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu");
// empty when it runs by itself. A session of the program under test goes
// through it unless its options say otherwise.
const std::vector<std::string>& program_emulator();

class session {
 public:
  using clock = std::chrono::steady_clock;
  using screen_test = std::function<bool(const vt_screen&)>;
  // A check every run must pass, made as each session ends.
  using end_check = void (*)(const session&);

  // The window took a new size once the first `offset` bytes of the log had arrived.
  struct size_change {
    std::size_t offset;
    unsigned short rows;
    unsigned short cols;
  };

  explicit session(const launch_options& options, const std::string& program = program_path());
  ~session();
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // Made from the destructor of every session from now on (one check for the
  // whole test program; a test framework's failure report is its to make).
  static void check_every_session(end_check check);

  const vt_screen& screen() const { return screen_; }
  const byte_log& log() const { return log_; }
  const launch_options& options() const { return options_; }
  const std::vector<size_change>& size_changes() const { return size_changes_; }
  child_process& child() { return child_; }

  // Reads the terminal until `test` holds for the screen. False when the deadline
  // passes or the terminal closes first.
  bool wait_until(const screen_test& test, std::chrono::milliseconds limit = default_limit);
  bool wait_for_text(std::string_view text, std::chrono::milliseconds limit = default_limit);
  // Until the log holds `needle` at least `times` times.
  bool wait_for_bytes(std::string_view needle, std::size_t times = 1, std::chrono::milliseconds limit = default_limit);

  // Keys typed on the terminal; Enter is "\r".
  void type(std::string_view keys);
  // The terminal's window takes a new size (the emulated screen with it).
  void resize(unsigned short rows, unsigned short cols);
  // Until the terminal is out of its line mode (no line editing, echo or CR to LF
  // of its own), as Wine's console takes it when the program first reads.
  bool wait_for_raw_terminal(std::chrono::milliseconds limit = default_limit);
  // Waits until the program's `nth` prompt ("> ", counted from 1) stands on the
  // screen with the cursor right after it, then types `answer` and Enter.
  bool answer_prompt(std::size_t nth, std::string_view answer, std::chrono::milliseconds limit = default_limit);

  // Reads the terminal until the program has ended and its output is drained.
  // A program still running at the deadline is killed (the status then says so).
  exit_status finish(std::chrono::milliseconds limit = default_limit);

  // The screen as it stood when the first `end` bytes of the log had arrived
  // (at the size the session started with).
  vt_screen replay(std::size_t end) const;

 private:
  // Reads what is available within `wait`; false once the terminal has closed.
  bool read_some(std::chrono::milliseconds wait);

  launch_options options_;
  child_process child_;
  vt_screen screen_;
  byte_log log_;
  std::vector<size_change> size_changes_;
  bool terminal_open_;
};

}  // namespace e2e
