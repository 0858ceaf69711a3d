// The line editor and its key reader, fed arbitrary keyboard bytes, against a
// terminal emulator of a width the input chooses (fuzz/checked_screen.h).
// Between any two bytes the input may put what the key source tells besides
// bytes: the screen lost (stopped and continued, the shell's lines written
// meanwhile; or the window resized to another width), the wait for the rest
// of a key run out, the end of input. After every key the screen is checked:
// each time the editor asks for a byte, since it draws nothing in the middle
// of a key (only the few bytes a sequence cut short gives back are keys it
// takes without asking). After Enter the answer is checked against its cap
// and against what the screen shows, and the next question begins.
//
// The input: a byte choosing the width, a byte choosing the prompt, then the
// keys. A 0xff byte opens a notice, told by the byte after it (read_script).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checked_screen.h"
#include "console/terminal/line_editor.h"

namespace {

using versewright::key_source;
using versewright::line_editor;

[[noreturn]] void fail(const char* what, int line) {
  std::fprintf(stderr, "line_editor_fuzz.cpp:%d: %s does not hold\n", line, what);
  std::abort();
}

#define REQUIRE(condition) ((condition) ? void(0) : fail(#condition, __LINE__))

// ==== The script the input spells ====

struct event {
  enum kind_of { byte, stopped, resized, late, ended } kind;
  int value = 0;  // the byte, or the new width
};

constexpr unsigned char notice = 0xff;
// Enough to type an answer past the cap (4095 bytes) and edit it a little, few
// enough to keep each run short: a key in the middle of a long answer redraws
// the rest of it.
constexpr std::size_t longest_script = 4608;
constexpr std::size_t longest_repeated = 16;

int width_of(unsigned char selector) { return 1 + selector % 100; }

// After 0xff, the next byte modulo 6: 0 the byte 0xff itself; 1 the program
// stopped and continued; 2 the window resized to the width the byte after
// chooses; 3 the next byte comes only after the wait for the rest of a key;
// 4 the end of input; 5 the keys since the last notice (at most 16 bytes)
// again, 16 times the byte after plus one.
std::vector<event> read_script(const std::uint8_t* data, std::size_t size) {
  std::vector<event> script;
  std::size_t run_start = 0;  // in script: the bytes since the last notice
  for (std::size_t i = 0; i < size && script.size() < longest_script; ++i) {
    if (data[i] != notice || i + 1 == size) {
      script.push_back({event::byte, data[i]});
      continue;
    }
    const int what = data[++i] % 6;
    const int argument = i + 1 < size ? data[i + 1] : 0;
    switch (what) {
      case 0:
        script.push_back({event::byte, notice});
        continue;
      case 1:
        script.push_back({event::stopped});
        break;
      case 2:
        ++i;
        script.push_back({event::resized, width_of(static_cast<unsigned char>(argument))});
        break;
      case 3:
        script.push_back({event::late});
        break;
      case 4:
        script.push_back({event::ended});
        break;
      default: {
        ++i;
        const std::size_t from = script.size() - std::min(script.size() - run_start, longest_repeated);
        const std::vector<event> run(script.begin() + static_cast<std::ptrdiff_t>(from), script.end());
        for (int times = (argument + 1) * 16; times > 0 && !run.empty(); --times) {
          script.insert(script.end(), run.begin(), run.end());
          if (script.size() >= longest_script) break;
        }
        break;
      }
    }
    run_start = script.size();
  }
  return script;
}

// ==== The keys ====

class fuzz_keys final : public key_source {
 public:
  fuzz_keys(std::vector<event> script, versewright::fuzz::checked_screen& screen)
      : script_(std::move(script)), screen_(screen) {}

  int read_key(wait how) override {
    // Asked for a byte: the editor is done with every key before it (it draws
    // nothing in the middle of one).
    screen_.check_after_key();
    for (;;) {
      if (at_ == script_.size()) return end_of_input;
      const event& next = script_[at_];
      switch (next.kind) {
        case event::byte:
          late_ = false;
          ++at_;
          return next.value;
        case event::late:
          // The wait for the rest of a key runs out first; a wait for a key
          // gets the byte when it comes.
          if (how == wait::for_key_bytes && !late_) {
            late_ = true;
            return timed_out;
          }
          ++at_;
          late_ = false;
          continue;
        case event::stopped:
          ++at_;
          screen_.shell_lines_at_a_stop();
          return screen_to_redraw;
        case event::resized:
          ++at_;
          screen_.resize(next.value);
          return screen_to_redraw;
        case event::ended:
          at_ = script_.size();
          return end_of_input;
      }
    }
  }

  std::size_t size() const { return script_.size(); }

 private:
  std::vector<event> script_;
  versewright::fuzz::checked_screen& screen_;
  std::size_t at_ = 0;
  bool late_ = false;  // the late byte's timeout given
};

const char* const prompts[] = {"> ", "Try a correct number   > ", "Be reasonable, pick one of the answers displayed  > ",
                               ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int columns = width_of(data[0]);
  // A prompt the program asks with, or dashes and "> ", 2 to 129 columns.
  const std::string prompt = data[1] < 128 ? prompts[data[1] % 4] : std::string(data[1] - 128u, '-') + "> ";
  versewright::fuzz::checked_screen screen(columns, prompt);
  fuzz_keys keys(read_script(data + 2, size - 2), screen);
  line_editor editor(keys, screen);
  // One answer after another, each at a fresh question, until the keys end
  // (or Ctrl-D on an empty line ends them).
  for (std::size_t answers = 0;; ++answers) {
    REQUIRE(answers <= keys.size());
    screen.start_line();
    std::string line;
    if (!editor.read_line(prompt, line)) break;
    screen.check_entered(line);
  }
  return 0;
}
