#include "console/terminal/system_console.h"

namespace versewright {

void system_console::report(report_stream stream, std::string_view text) noexcept {
  if (!shows_stream(stream)) write_report(stream, text);
  try {
    set_color(15);
    write(text);
  } catch (const program_stop&) {
    // The report went to its stream, if anywhere; the screen is gone.
  }
  give_back(way_out::stop);
}

}  // namespace versewright
