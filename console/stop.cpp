/*
 * Builds stops for the caller to throw: both runtime-error forms share one report layout, while
 * ended input has a fixed text.
 */
#include "console/stop.h"

#include <cstring>

namespace versewright {

program_stop runtime_error_stop(int status, std::string_view what_failed, int os_error) {
  // A later strerror call may overwrite this text, so the other overload copies it into the report
  // before returning.
  return runtime_error_stop(status, what_failed, std::string_view(std::strerror(os_error)));
}

program_stop runtime_error_stop(int status, std::string_view what_failed, std::string_view reason) {
  std::string report = "Runtime error " + std::to_string(status) + ": ";
  report += what_failed;
  report += ": ";
  report += reason;
  // With no stream named, the report defaults to standard output.
  return program_stop(status, report);
}

program_stop input_ended_stop() {
  return program_stop(exit_input_ended,
                      "Input ended before the question was answered; no plan was written.",
                      report_stream::standard_error);
}

}  // namespace versewright
