// Versewright: a one-year Bible reading plan from a page count.

#include <exception>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/sequence.h"
#include "console/posix_console.h"
#include "console/stop.h"
#include "console/terminal_reset.h"

namespace {

// Reports go out with plain write(2): stdio buffering must not reorder them
// against the terminal reset that has just been written.
void report(versewright::report_stream stream, const std::string& text) {
  const int fd = stream == versewright::report_stream::standard_error ? STDERR_FILENO : STDOUT_FILENO;
  const std::string line = text + "\r\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;  // nowhere left to tell anyone
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main() {
  using namespace versewright;
  std::unique_ptr<posix_console> screen;
  try {
    screen = posix_console::open();
    install_terminal_reset(screen->terminal_fd());
    run_sequence(*screen);
    reset_terminal();
    return 0;
  } catch (const program_stop& stop) {
    if (screen) {
      reset_terminal();
      // The report starts on a line of its own, not after a half-typed prompt.
      if (!screen->at_line_start()) {
        try {
          screen->write("\r\n");
        } catch (const program_stop&) {
          // The console itself failed; the report below still says why.
        }
      }
    }
    report(stop.stream(), stop.what());
    return stop.status();
  } catch (const std::exception& failure) {
    if (screen) reset_terminal();
    report(report_stream::standard_error, std::string("Unexpected failure: ") + failure.what());
    return 1;
  }
}
