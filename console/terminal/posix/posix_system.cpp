// The POSIX side of opening the console and reporting a stop.

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console/posix/io.h"
#include "console/terminal/posix/posix_console.h"
#include "console/terminal/posix/screen_escapes.h"
#include "console/terminal/posix/signal_handlers.h"
#include "console/terminal/system_console.h"

namespace versewright {

namespace {

// A closed standard descriptor would be handed to the next thing opened: the
// terminal on descriptor 0 would be read as the answers, a plan file on 1 would
// get the report. The null device fills the gap: a closed input then simply ends
// at once, and output to a closed stream goes nowhere.
void fill_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

}  // namespace

std::unique_ptr<system_console> open_system_console() {
  fill_closed_standard_descriptors();
  auto screen = posix_console::open();
  install_terminal_handling(screen->terminal_fd(), screen->settings_fd());
  return screen;
}

void write_report(report_stream stream, std::string_view text) {
  // Plain write(2): stdio buffering must not reorder the report against the
  // terminal reset that has just been written. A reader that went away gets
  // nothing, and the program still ends with its own status.
  const int fd = stream == report_stream::standard_error ? STDERR_FILENO : STDOUT_FILENO;
  // A terminal gets the screen's CR LF: the settings it was given back may not
  // turn LF into a new line at column 1. A file or a pipe gets the line a Unix
  // tool reads (grep, a shell's read), which a CR at its end would spoil, and
  // no escapes.
  // On the terminal the report is one of the screens' texts, white on the
  // console's black as they are, and the terminal's own colours come back
  // before the line ends, for the shell's prompt.
  if (::isatty(fd)) {
    write_all(fd, color_escape(15) + std::string(text) + terminal_reset_sequence + "\r\n");
  } else {
    write_all(fd, std::string(text) + "\n");
  }
}

}  // namespace versewright
