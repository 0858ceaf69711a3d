// Versewright: a one-year Bible reading plan from a page count.

#include <exception>
#include <memory>
#include <string>

#include "app/sequence.h"
#include "console/stop.h"
#include "console/plan_file/system_plan_store.h"
#include "console/terminal/system_console.h"

namespace {

using namespace versewright;

// A stop's report: through the console, which knows where its screen is, or
// on the stream alone when there is no console.
void report(system_console* screen, report_stream stream, const std::string& text) {
  if (screen != nullptr) {
    screen->report(stream, text);
  } else {
    write_report(stream, text);
  }
}

}  // namespace

int main() {
  std::unique_ptr<system_console> screen;
  try {
    screen = open_system_console();
    const std::unique_ptr<plan_store> plans = open_system_plan_store();
    run_sequence(*screen, *plans);
    screen->give_back(way_out::normal_end);
    return 0;
  } catch (const program_stop& stop) {
    if (screen) screen->give_back(way_out::stop);
    report(screen.get(), stop.stream(), stop.what());
    return stop.status();
  } catch (const std::exception& failure) {
    if (screen) screen->give_back(way_out::stop);
    report(screen.get(), report_stream::standard_error, std::string("Unexpected failure: ") + failure.what());
    return 1;
  }
}
