#pragma once
// Checks on the terminal itself, shared by the terminal, signal and plan file
// tests: its settings as the program leaves them, and waiting for a pause.

#include <gtest/gtest.h>
#include <termios.h>

#include "harness/session.h"

namespace e2e {

// The terminal's settings as the pty holds them (the master sees the slave's).
inline termios terminal_settings(session& run) {
  termios settings{};
  if (::tcgetattr(run.child().terminal_fd(), &settings) != 0) ADD_FAILURE() << "tcgetattr on the terminal failed";
  return settings;
}

// Line editing and echo on, and output flow control (Ctrl-S, Ctrl-Q) as a new
// terminal has it, as a shell expects to find its terminal.
inline ::testing::AssertionResult settings_given_back(session& run) {
  const termios settings = terminal_settings(run);
  if ((settings.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) && (settings.c_iflag & IXON) != 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "terminal left with c_lflag " << std::hex << settings.c_lflag
                                       << " and c_iflag " << settings.c_iflag;
}

// What the program runs with: no line editing, no echo, no output flow
// control, signals still on.
inline ::testing::AssertionResult settings_taken(session& run) {
  const termios settings = terminal_settings(run);
  if ((settings.c_lflag & (ICANON | ECHO)) == 0 && (settings.c_lflag & ISIG) != 0 && (settings.c_iflag & IXON) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "terminal has c_lflag " << std::hex << settings.c_lflag << " and c_iflag "
                                       << settings.c_iflag;
}

// Waits until the title pause has put dots on the screen and hidden the cursor.
inline ::testing::AssertionResult in_title_pause(session& run) {
  if (run.wait_until([](const vt_screen& s) { return s.cells(16, 0, 3) == "..." && !s.cursor_visible(); })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no dot pause on the screen:\n" << run.screen().dump();
}

}  // namespace e2e
