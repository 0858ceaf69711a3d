// The POSIX side of opening the console and reporting a stop.

#include <unistd.h>

#include <string>

#include "console/posix/posix_console.h"
#include "console/posix/terminal_reset.h"
#include "console/system_console.h"

namespace versewright {

std::unique_ptr<system_console> open_system_console() {
  auto screen = posix_console::open();
  install_terminal_reset(screen->terminal_fd());
  return screen;
}

void write_report(report_stream stream, std::string_view text) {
  // Plain write(2): stdio buffering must not reorder the report against the
  // terminal reset that has just been written.
  const int fd = stream == report_stream::standard_error ? STDERR_FILENO : STDOUT_FILENO;
  const std::string line = std::string(text) + "\r\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace versewright
