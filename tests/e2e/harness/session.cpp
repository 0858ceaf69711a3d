/*
 * Runs the program and feeds what its terminal sends to both a byte log and an emulated screen.
 * All terminal input passes through read_some, which the waits, resize and finish call in a loop;
 * nothing is read between those calls. The log and the screen therefore advance together, and an
 * offset in the log names a state of the screen.
 */
#include "harness/session.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace e2e {

const std::string& program_path() {
  // Read once, at the first call; later changes to the environment have no effect. A variable set
  // to nothing counts as unset.
  static const std::string path = [] {
    const char* other = std::getenv("VERSEWRIGHT_E2E_PROGRAM");
    return std::string(other != nullptr && *other != '\0' ? other : VERSEWRIGHT_PROGRAM);
  }();
  return path;
}

const std::vector<std::string>& program_emulator() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> result;
    const char* value = std::getenv("VERSEWRIGHT_E2E_EMULATOR");
    std::istringstream line(value != nullptr ? value : "");
    for (std::string word; line >> word;) result.push_back(word);
    return result;
  }();
  return words;
}

namespace {

// The program under test goes through its emulator, unless the test already
// runs it through something else.
launch_options through_emulator(const launch_options& options, const std::string& program) {
  launch_options result = options;
  // Paths are compared as text, so a session given another program, such as a shell, starts it
  // directly.
  if (result.run_through.empty() && program == program_path()) result.run_through = program_emulator();
  return result;
}

session::end_check every_session_check = nullptr;

}  // namespace

void session::check_every_session(end_check check) { every_session_check = check; }

// The child is started from options_, not from the parameter, so it gets the emulator chosen
// above. This relies on options_ being declared before child_, and child_ before terminal_open_.
session::session(const launch_options& options, const std::string& program)
    : options_(through_emulator(options, program)),
      child_(program, options_),
      screen_(options.rows, options.cols),
      terminal_open_(child_.terminal_fd() >= 0) {}

session::~session() {
  // Members are still alive here, so the check can read the log and screen. It must not throw: an
  // exception leaving a destructor ends the test program.
  if (every_session_check != nullptr) every_session_check(*this);
}

// True means the terminal is still open, not that bytes arrived: a timeout or an interrupted call
// also returns true.
bool session::read_some(std::chrono::milliseconds wait) {
  const int fd = child_.terminal_fd();
  if (!terminal_open_ || fd < 0) return terminal_open_ = false;
  pollfd watch{fd, POLLIN, 0};
  const int ready = ::poll(&watch, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // EIO: every slave side has closed, the program and whatever it left behind.
  if (n <= 0) return terminal_open_ = false;
  const std::string_view bytes(buffer, static_cast<std::size_t>(n));
  log_.append(bytes, clock::now());
  screen_.feed(bytes);
  return true;
}

bool session::wait_until(const screen_test& test, std::chrono::milliseconds limit) {
  const auto deadline = clock::now() + limit;
  while (!test(screen_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    // Waits come in slices of at most 100 ms, so a test that looks at something other than output,
    // such as the terminal's mode, is tried again even while the program is silent.
    if (left <= 0ms || !read_some(std::min(left, std::chrono::milliseconds(100)))) return test(screen_);
  }
  return true;
}

bool session::wait_for_text(std::string_view text, std::chrono::milliseconds limit) {
  return wait_until([&](const vt_screen& s) { return s.contains(text); }, limit);
}

bool session::wait_for_bytes(std::string_view needle, std::size_t times, std::chrono::milliseconds limit) {
  // Counts over the whole log, so bytes that arrived before the call, or have since been erased
  // from the screen, count too.
  return wait_until([&](const vt_screen&) { return log_.count(needle) >= times; }, limit);
}

bool session::wait_for_raw_terminal(std::chrono::milliseconds limit) {
  return wait_until(
      [&](const vt_screen&) {
        termios mode{};
        const int fd = child_.terminal_fd();
        return fd >= 0 && ::tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
      },
      limit);
}

void session::type(std::string_view keys) {
  const int fd = child_.terminal_fd();
  if (fd < 0) throw std::logic_error("session::type: no terminal");
  while (!keys.empty()) {
    const ssize_t n = ::write(fd, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "write to the terminal");
    // A write may take only part of the keys; the rest goes in the next round.
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

void session::resize(unsigned short rows, unsigned short cols) {
  // What the program wrote at the old size is shown at the old size first.
  for (std::size_t before = log_.size() + 1; before != log_.size();) {
    before = log_.size();
    if (!read_some(0ms)) break;
  }
  screen_.resize(rows, cols);
  size_changes_.push_back({log_.size(), rows, cols});
  // Comes last, since the program may redraw as soon as it learns the new size, and those bytes
  // must fall after the recorded offset.
  child_.resize_terminal(rows, cols);
}

bool session::answer_prompt(std::size_t nth, std::string_view answer, std::chrono::milliseconds limit) {
  const bool ready = wait_until(
      [&](const vt_screen& s) {
        // The log's count tells the nth prompt from an earlier one still on the screen; the cursor
        // test then makes sure it is the one now waiting. Text to the right of the cursor makes
        // the line too long and fails the size check.
        if (log_.count("> ") < nth) return false;
        const cursor_position at = s.cursor();
        return at.col >= 2 && s.cells(at.row, 0, at.col).ends_with("> ") &&
               static_cast<int>(s.line(at.row).size()) < at.col;
      },
      limit);
  if (!ready) return false;
  type(answer);
  type("\r");
  return true;
}

exit_status session::finish(std::chrono::milliseconds limit) {
  const auto deadline = clock::now() + limit;
  // Drain the terminal first: its slave side closes only when the program is gone.
  while (terminal_open_ && clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    read_some(std::min(left, std::chrono::milliseconds(100)));
  }
  // The same deadline covers draining and reaping. If something the program left behind keeps the
  // terminal open, the loop uses up the whole limit, and a program that has ended is still reaped
  // here.
  if (auto status = child_.wait_exit(deadline)) return *status;
  child_.send_signal(SIGKILL);
  child_.wait_exit(clock::now() + 10s);
  return exit_status{};  // neither exited nor signalled: the test sees "still running"
}

vt_screen session::replay(std::size_t end) const {
  vt_screen past(options_.rows, options_.cols);
  // An `end` beyond the log replays all of it. Recorded size changes are not applied.
  past.feed(std::string_view(log_.bytes()).substr(0, end));
  return past;
}

}  // namespace e2e
