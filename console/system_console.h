#pragma once
// The console the program really runs on, opened once at start. Each platform
// has its own behind this header and the build picks one, so main and everything
// it calls stay free of platform code.

#include <memory>
#include <string_view>

#include "console/console.h"
#include "console/stop.h"

namespace versewright {

class system_console : public console {
 public:
  // Puts the terminal back the way the program found it: its colours, a visible
  // cursor, and whatever mode was changed. Safe to call more than once.
  virtual void restore() noexcept = 0;
  // Whether the last thing written left the cursor at the start of a line.
  virtual bool at_line_start() const = 0;
};

// Opens the console and arranges for it to be restored on every way out, a fatal
// signal included. Throws the "No way to get ..." stops when there is none.
std::unique_ptr<system_console> open_system_console();

// A stop's report on the stream it names, with its line end. Best effort: when
// the stream is gone there is nobody left to tell.
void write_report(report_stream stream, std::string_view text);

}  // namespace versewright
