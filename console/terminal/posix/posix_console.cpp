#include "console/terminal/posix/posix_console.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/posix/io.h"
#include "console/terminal/posix/give_back.h"
#include "console/terminal/posix/job_control.h"
#include "console/terminal/posix/screen_escapes.h"
#include "console/terminal/posix/terminal_output.h"
#include "console/terminal/posix/terminal_state.h"
#include "console/terminal/posix/terminfo.h"
#include "console/stop.h"

namespace versewright {

namespace {

constexpr char hide[] = "\x1b[?25l";
constexpr char show[] = "\x1b[?25h";

}  // namespace

std::unique_ptr<posix_console> posix_console::open() {
  int fd = STDOUT_FILENO;
  bool owns = false;
  if (!::isatty(fd)) {
    fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      throw program_stop(exit_no_console, "No way to get the console handle",
                         report_stream::standard_error);
    }
    owns = true;
  }
  // A terminal that reports 0 x 0 is still a terminal; only a failed query is fatal.
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
    if (owns) ::close(fd);
    throw program_stop(exit_no_console, "No way to get console screen buffer info",
                       report_stream::standard_error);
  }
  return std::unique_ptr<posix_console>(new posix_console(fd, owns));
}

posix_console::posix_console(int screen_fd, bool owns_fd) : screen_fd_(screen_fd), owns_fd_(owns_fd) {
  const char* term = std::getenv("TERM");
  paint_new_rows_ = !erases_in_current_background(term != nullptr ? term : "").value_or(false);
  if (::isatty(STDIN_FILENO)) {
    keys_ = std::make_unique<terminal_keys>(STDIN_FILENO);
    editor_ = std::make_unique<line_editor>(*keys_, static_cast<edit_screen&>(*this));
  }
}

posix_console::~posix_console() {
  terminal_state::forget();
  if (owns_fd_) ::close(screen_fd_);
}

int posix_console::settings_fd() const { return keys_ ? STDIN_FILENO : screen_fd_; }

// ==== Screen ====

void posix_console::put(std::string_view bytes) {
  if (bytes.empty()) return;
  std::string painted;
  if (paint_new_rows_ && !restored_ && bytes.find('\n') != std::string_view::npos) {
    painted = with_new_rows_painted(bytes, screen_size().cols);
    bytes = painted;
  }
  // Cut short by a stop, a continue or a resize: the look before the next
  // read or draw owes the screen's redraw, which paints it all.
  if (write_for_flow(bytes) == written::failed) {
    throw runtime_error_stop(exit_write_failed, "cannot write to the console", errno);
  }
}

void posix_console::draw(std::string_view bytes) {
  repaint_if_lost();
  // The title is drawn on the screen as the program found it, before any
  // clear (which sets the cursor's colour from then on): the first thing drawn
  // sets it.
  if (!cursor_colored_) {
    cursor_colored_ = true;
    terminal_state::note_painted();
    put(cursor_color_escape + std::string(bytes));
    return;
  }
  put(bytes);
}

void posix_console::write(std::string_view text) {
  if (text.empty()) return;
  draw(text);
  record_.add(text, color_);
  at_line_start_ = text.back() == '\n';
  terminal_state::note_line_start(at_line_start_);
}

void posix_console::clear_screen() {
  // Whatever was lost goes now anyway.
  look_at_terminal(before::drawing);
  const drawn_size size = screen_size();
  put(clear_escape(color_, size.rows, size.cols));
  clear_color_ = color_;
  cursor_colored_ = true;
  terminal_state::note_painted();
  record_.clear();
  at_line_start_ = true;
  terminal_state::note_line_start(true);
}

void posix_console::set_color(int color) {
  draw(color_escape(color));
  color_ = color;
}

void posix_console::hide_cursor() {
  draw(hide);
  cursor_hidden_ = true;
}

void posix_console::show_cursor() {
  draw(show);
  cursor_hidden_ = false;
}

drawn_size posix_console::screen_size() const {
  winsize size{};
  if (::ioctl(screen_fd_, TIOCGWINSZ, &size) != 0) size = winsize{};
  return size_to_draw(size.ws_row, size.ws_col);
}

// ==== Drawing the screen again ====

// Drawn from the background, the screen would land on whatever the shell has
// there now. So the look stops the program as the terminal stops a writer
// under `stty tostop`, and fg (which continues it in the foreground) has the
// screen drawn again before the bytes that come next. Where no stop is
// possible, the program draws as the terminal lets it.
void posix_console::repaint_if_lost() {
  if (look_at_terminal(before::drawing) == terminal_look::redraw) redraw({});
}

// The record, then `line` (the line editor's, when it asks), in one write with
// the cursor hidden meanwhile; the colour and the cursor end as they were.
void posix_console::redraw(std::string_view line) {
  // Asked for by the look, in the foreground.
  if (restored_) return;
  // Only what the screen can show: a question answered wrongly for long would
  // otherwise scroll tens of KB past on every resize.
  const drawn_size size = screen_size();
  std::size_t skip = record_.hidden_above(size.rows, size.cols);
  std::string out = hide;
  out += clear_escape(clear_color_, size.rows, size.cols);
  int pen = clear_color_;
  for (const screen_record::run& run : record_.runs()) {
    if (skip >= run.text.size()) {
      skip -= run.text.size();
      continue;
    }
    if (run.color != pen) out += color_escape(run.color);
    pen = run.color;
    out.append(run.text, skip);
    skip = 0;
  }
  if (color_ != pen) out += color_escape(color_);
  out += line;
  if (!cursor_hidden_) out += show;
  put(out);
  // A stop wrote a line end of its own; the cursor stands where it was again.
  terminal_state::note_line_start(at_line_start_);
}

void posix_console::echo(std::string_view bytes) {
  if (bytes.empty()) return;
  put(bytes);
  at_line_start_ = bytes.back() == '\n';
  terminal_state::note_line_start(at_line_start_);
}

void posix_console::entered(std::string_view shown) {
  record_.add(shown, color_);
  record_.add("\r\n", color_);
}

int posix_console::columns() { return static_cast<int>(screen_size().cols); }

// ==== Clock ====

console::clock::time_point posix_console::now() {
  return clock::now() - std::chrono::duration_cast<clock::duration>(time_stopped());
}

void posix_console::sleep_until(clock::time_point deadline) {
  // An absolute deadline on the monotonic clock (steady_clock is CLOCK_MONOTONIC
  // here) makes an interrupted sleep simply resume, with nothing lost or added;
  // after a stop the deadline moves on by the time spent stopped.
  for (;;) {
    const auto since_epoch =
        (deadline + std::chrono::duration_cast<clock::duration>(time_stopped())).time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    timespec target{};
    target.tv_sec = static_cast<time_t>(seconds.count());
    target.tv_nsec =
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    if (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) != EINTR) return;
    // Woken by a signal: a pause continued after fg or resized goes on on the
    // screen drawn again, on the same row of dots.
    repaint_if_lost();
  }
}

// ==== Keyboard ====

int posix_console::read_char() {
  if (!editor_) return read_redirected();
  if (line_pos_ < line_.size()) return static_cast<unsigned char>(line_[line_pos_++]);
  if (input_ended_) return -1;
  std::string typed;
  if (!editor_->read_line(record_.last_row(), typed)) {
    input_ended_ = true;
    return -1;
  }
  line_ = std::move(typed);
  line_ += '\n';
  line_pos_ = 0;
  return static_cast<unsigned char>(line_[line_pos_++]);
}

int posix_console::read_redirected() {
  if (input_pos_ == input_len_) {
    if (input_ended_) return -1;
    ssize_t n = read_again;
    while (n == read_again) {
      // A stop and fg, or a resize, while the answers are slow to come: the
      // screen is drawn again at once, as at a terminal.
      if (wait_for_input(STDIN_FILENO, nullptr, input_from::file_or_pipe) == waited::redraw) {
        redraw({});
        continue;
      }
      n = read_once(STDIN_FILENO, input_, sizeof input_);
    }
    if (n == 0) {
      input_ended_ = true;
      return -1;
    }
    input_pos_ = 0;
    input_len_ = static_cast<std::size_t>(n);
  }
  const unsigned char ch = static_cast<unsigned char>(input_[input_pos_++]);
  // Nothing echoes redirected answers, so the program ends each consumed line itself.
  if (ch == '\n') write("\r\n");
  return ch;
}

// ==== The rest ====

void posix_console::give_back(way_out way) noexcept {
  // What is written from here on (a line end, a stop's report) goes plainly
  // after the reset: no replay brings the program's colour back.
  restored_ = true;
  versewright::give_back(way == way_out::normal_end ? type_ahead::dropped : type_ahead::kept, true);
  // The shell's prompt on a line of its own: after the closing dots or a stop
  // in the middle of a row, a line end is the last thing written there.
  if (at_line_start_) return;
  try {
    write("\r\n");
  } catch (const program_stop&) {
    // The console itself failed; there is nobody left to tell.
  }
}


namespace {

// The terminal a descriptor is open on: the device itself, also for one
// opened as /dev/tty (whose own number is 5,0 for every terminal). 0 for
// anything that is no terminal.
dev_t terminal_device(int fd) {
  if (!::isatty(fd)) return 0;
  unsigned int device = 0;
  if (::ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) ? info.st_rdev : 0;
}

}  // namespace

bool posix_console::shows_stream(report_stream stream) const {
  const int fd = stream == report_stream::standard_error ? STDERR_FILENO : STDOUT_FILENO;
  const dev_t device = terminal_device(fd);
  return device != 0 && device == terminal_device(screen_fd_);
}

}  // namespace versewright
