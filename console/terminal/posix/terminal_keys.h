#pragma once
// Keys straight from the terminal, for the line editor: a byte at a time, with
// the notice the signal handlers leave when the screen is lost, and a bounded
// wait for the rest of a key.

#include <cstddef>

#include "console/terminal/line_editor.h"

namespace versewright {

class terminal_keys final : public key_source {
 public:
  explicit terminal_keys(int input_fd) : input_fd_(input_fd) {}

  int read_key(wait how) override;

 private:
  int input_fd_;
  bool ended_ = false;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  unsigned char buffer_[256]{};
};

}  // namespace versewright
