#pragma once
// A stop is how the program ends early: the code that hits a fault throws one,
// and main restores the terminal, prints the report and exits with the status.

#include <stdexcept>
#include <string>
#include <string_view>

namespace versewright {

enum class report_stream { standard_output, standard_error };

inline constexpr int exit_no_console = 1;
inline constexpr int exit_input_ended = 3;
inline constexpr int exit_write_failed = 101;

class program_stop : public std::runtime_error {
 public:
  program_stop(int status, const std::string& report,
               report_stream stream = report_stream::standard_output)
      : std::runtime_error(report), status_(status), stream_(stream) {}

  int status() const noexcept { return status_; }
  report_stream stream() const noexcept { return stream_; }

 private:
  int status_;
  report_stream stream_;
};

// "Runtime error <status>: <what failed>: <strerror(os_error)>", exit <status>.
program_stop runtime_error_stop(int status, std::string_view what_failed, int os_error);
// The same with the reason given in words, for a system whose error numbers
// strerror does not know (Windows).
program_stop runtime_error_stop(int status, std::string_view what_failed, std::string_view reason);

// The keyboard ran dry before a question got its answer.
program_stop input_ended_stop();

}  // namespace versewright
