// Versewright: a one-year Bible reading plan from a page count.

#include <exception>
#include <memory>
#include <string>

#include "app/sequence.h"
#include "console/stop.h"
#include "console/system_console.h"

int main() {
  using namespace versewright;
  std::unique_ptr<system_console> screen;
  try {
    screen = open_system_console();
    run_sequence(*screen);
    screen->restore();
    return 0;
  } catch (const program_stop& stop) {
    if (screen) {
      screen->restore();
      // The report starts on a line of its own, not after a half-typed prompt.
      if (!screen->at_line_start()) {
        try {
          screen->write("\r\n");
        } catch (const program_stop&) {
          // The console itself failed; the report below still says why.
        }
      }
    }
    write_report(stop.stream(), stop.what());
    return stop.status();
  } catch (const std::exception& failure) {
    if (screen) screen->restore();
    write_report(report_stream::standard_error, std::string("Unexpected failure: ") + failure.what());
    return 1;
  }
}
