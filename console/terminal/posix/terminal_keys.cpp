#include "console/terminal/posix/terminal_keys.h"

#include <chrono>

#include "console/posix/io.h"
#include "console/terminal/posix/job_control.h"

namespace versewright {

int terminal_keys::read_key(wait how) {
  if (pos_ < len_) return buffer_[pos_++];
  if (ended_) return end_of_input;
  const auto deadline = std::chrono::steady_clock::now() + rest_of_key_wait;

  for (;;) {
    // A stop or resize that lands just before the wait still wakes it, and the
    // screen is drawn again at once. (Brought to the foreground in the instant
    // between the look and a read made in the background, the read waits for a
    // key before the screen is drawn again; nothing closes that gap short of
    // the kernel's own check, which only the read makes.)
    switch (wait_for_input(input_fd_, how == wait::for_key_bytes ? &deadline : nullptr, input_from::terminal)) {
      case waited::redraw:
        return screen_to_redraw;
      case waited::timed_out:
        return timed_out;
      case waited::input:
        break;
    }
    // Readable, at end of input or hung up: the read tells which. Interrupted
    // (a stop for reading in the background included), it looks again.
    const ssize_t n = read_once(input_fd_, buffer_, sizeof buffer_);
    if (n == read_again) continue;
    if (n == 0) {
      ended_ = true;
      return end_of_input;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return buffer_[pos_++];
  }
}

}  // namespace versewright
