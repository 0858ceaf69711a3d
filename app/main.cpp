// Versewright: a one-year Bible reading plan from a page count.

#include <exception>
#include <memory>
#include <string>

#include "app/sequence.h"
#include "console/operations.h"
#include "console/stop.h"
#include "console/plan_file/system_plan_store.h"
#include "console/terminal/system_console.h"

namespace {

using namespace versewright;

enum class way_out { normal_end, stop };

// The terminal as it was, and the shell's prompt on a line of its own: after
// the closing dots or a stop in the middle of a row, a line end is the last
// thing the program writes there.
void give_back(system_console& screen, way_out way) {
  if (way == way_out::normal_end) {
    screen.restore_at_end();
  } else {
    screen.restore();
  }
  if (screen.at_line_start()) return;
  try {
    screen.write(line_end);
  } catch (const program_stop&) {
    // The console itself failed; there is nobody left to tell.
  }
}

// A stop's report on its stream, and on the screen too when that stream goes
// somewhere else (a file, a pipe, nowhere), so the user always sees it. On the
// screen it is white on black like every text there, and the terminal's own
// colours come back before the line ends, for the shell's prompt.
void report(system_console* screen, report_stream stream, const std::string& text) {
  write_report(stream, text);
  if (screen == nullptr || screen->shows_stream(stream)) return;
  try {
    screen->set_color(15);
    screen->write(text);
    screen->restore();
    screen->write(line_end);
  } catch (const program_stop&) {
    // The report went to its stream; the screen is gone.
  }
}

}  // namespace

int main() {
  std::unique_ptr<system_console> screen;
  try {
    screen = open_system_console();
    const std::unique_ptr<plan_store> plans = open_system_plan_store();
    run_sequence(*screen, *plans);
    give_back(*screen, way_out::normal_end);
    return 0;
  } catch (const program_stop& stop) {
    if (screen) give_back(*screen, way_out::stop);
    report(screen.get(), stop.stream(), stop.what());
    return stop.status();
  } catch (const std::exception& failure) {
    if (screen) give_back(*screen, way_out::stop);
    report(screen.get(), report_stream::standard_error, std::string("Unexpected failure: ") + failure.what());
    return 1;
  }
}
