#pragma once
// The console the program really runs on, opened once at start. Each platform
// has its own behind this header and the build picks one, so main and everything
// it calls stay free of platform code.

#include <memory>
#include <string_view>

#include "console/console.h"
#include "console/stop.h"

namespace versewright {

// How the program leaves the terminal.
enum class way_out {
  normal_end,  // keys typed into the closing pause are dropped, not run as a command
  stop,        // a stop with a report: keys typed are left to the shell
};

// What every platform promises about the terminal: on every way out, the
// program's own included, the terminal gets back the settings it had at start
// (the program reads keys without the terminal's line editing and echo), its
// default colours and a visible cursor, and the shell's prompt starts on a
// fresh line.
class system_console : public console {
 public:
  // Gives the terminal back for good: its settings, colours and cursor, and
  // the cursor on a fresh line. Safe to call more than once; writing to the
  // console afterwards still works, in the terminal's own colours.
  virtual void give_back(way_out way) noexcept = 0;
  // A stop's report, once the terminal is given back: on its stream, and on
  // the screen too when that stream goes somewhere else (a file, a pipe,
  // nowhere), so the user always sees it, and once only when the stream is
  // the screen's own terminal, however each was opened. On the screen it is
  // white on black like every text there, and the terminal's own colours come
  // back before the line ends, for the shell's prompt.
  void report(report_stream stream, std::string_view text) noexcept;

 protected:
  // Whether a report on `stream` lands on this console's screen by itself.
  virtual bool shows_stream(report_stream stream) const = 0;
};

// Opens the console and arranges for it to be restored on every way out, a fatal
// signal included. First of all, any of the standard descriptors that is closed
// is opened on the null device, so nothing the program opens lands there.
// Throws the "No way to get ..." stops when there is no console.
std::unique_ptr<system_console> open_system_console();

// A stop's report on the stream it names, with its line end, where there is
// no console to show it on as well (or the stream is not the console's). Best
// effort: when the stream is gone there is nobody left to tell.
void write_report(report_stream stream, std::string_view text);

}  // namespace versewright
