// The whole program sequence, fed arbitrary keyboard bytes through the scripted
// console and its stand-in clock. Every input must end, either with a complete
// plan in the file or with the end-of-input stop, within a bounded number of reads
// past the end; nothing the program writes may carry an escape byte, since the
// console interface is for text and the terminal effects have their own calls.
// Each input runs twice: without and with a plan from an earlier run on disk.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/sequence.h"
#include "console/plan_file/scripted_plan_store.h"
#include "console/scripted_console.h"
#include "console/operations.h"
#include "console/plan_file/plan_file_name.h"
#include "console/stop.h"

namespace {

constexpr std::string_view closing_line = "Or add these pages to December 31 reading.\r\n";
constexpr std::string_view old_plan = "an earlier plan\r\n";
constexpr auto tick = std::chrono::milliseconds(75);

void require(bool holds) {
  if (!holds) std::abort();
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void run_once(const std::string& input, bool old_plan_on_disk) {
  versewright::scripted_console c(input);
  versewright::scripted_plan_store plans;
  if (old_plan_on_disk) plans.files[versewright::plan_file_name] = std::string(old_plan);

  bool completed = false;
  try {
    versewright::run_sequence(c, plans);
    completed = true;
  } catch (const versewright::program_stop& stop) {
    // The in-memory file system cannot fail, so running dry is the only way out.
    require(stop.status() == versewright::exit_input_ended);
  }
  // Any other exception escapes and the fuzzer reports it.

  const auto file = plans.files.find(versewright::plan_file_name);
  if (completed) {
    require(file != plans.files.end());
    require(ends_with(file->second, closing_line));
    require(file->second.substr(0, 2) == " \r");
    require(plans.writes == 1);
    // The pauses are fixed: the title's 80 ticks, the warning's 170 when an
    // old plan is there, the closing 40. Wrong answers add no waiting.
    require(c.elapsed() == (old_plan_on_disk ? 290 : 120) * tick);
  } else {
    // An unanswered question leaves the earlier plan as it was, or no file at all.
    require(plans.writes == 0);
    if (old_plan_on_disk) {
      require(file != plans.files.end() && file->second == old_plan);
    } else {
      require(file == plans.files.end());
    }
    require(c.input_left() == 0);
  }
  require(c.reads_after_end() <= 2);

  for (const auto& event : c.events()) {
    if (event.kind == versewright::scripted_console::effect::text) {
      require(event.text.find('\x1b') == std::string::npos);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  run_once(input, false);
  run_once(input, true);
  return 0;
}
