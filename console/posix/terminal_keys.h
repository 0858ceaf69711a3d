#pragma once
// Keys straight from the terminal, for the line editor: a byte at a time, with
// the stop-and-continue and resize notices the signal handlers leave.

#include <cstddef>

#include "console/line_editor.h"

namespace versewright {

class terminal_keys final : public key_source {
 public:
  // Keys from `input_fd`, the width from `screen_fd`.
  terminal_keys(int input_fd, int screen_fd) : input_fd_(input_fd), screen_fd_(screen_fd) {}

  int read_key() override;
  int columns() override;

 private:
  int input_fd_;
  int screen_fd_;
  bool ended_ = false;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  unsigned char buffer_[256];
};

}  // namespace versewright
