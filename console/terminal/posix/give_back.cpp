#include "console/terminal/posix/give_back.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/terminal/posix/foreground.h"
#include "console/terminal/posix/screen_escapes.h"
#include "console/terminal/posix/terminal_output.h"

namespace versewright {

namespace {

// The bytes of a way out, built without allocating (a handler builds them).
class leaving_bytes {
 public:
  void add(std::string_view piece) noexcept {
    const std::size_t room = sizeof bytes_ - size_;
    const std::size_t taken = piece.size() < room ? piece.size() : room;
    std::memcpy(bytes_ + size_, piece.data(), taken);
    size_ += taken;
  }
  std::string_view view() const noexcept { return {bytes_, size_}; }

 private:
  char bytes_[64]{};
  std::size_t size_ = 0;
};

}  // namespace

void give_back(type_ahead keys, bool for_good) noexcept {
  if (!holds_foreground()) {
    if (for_good) terminal_state::give_up_mode();
    return;
  }
  leaving_bytes bytes;
  bytes.add(terminal_reset_sequence);
  // The program's black stays as the record of the run above the cursor;
  // from it on, the shell's rows come in the terminal's own background.
  if (terminal_state::painted()) bytes.add(erase_below);
  if (for_good) {
    write_at_end(bytes.view());
  } else {
    // A fresh row for the shell: its prompt, or a job line (dash and busybox
    // ash start that where the cursor is).
    if (!terminal_state::at_line_start()) {
      bytes.add("\r\n");
      terminal_state::note_line_start(true);
    }
    write_bounded(bytes.view());
  }
  terminal_state::put_saved_mode(keys, for_good);
}

}  // namespace versewright
