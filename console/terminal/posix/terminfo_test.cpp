// The bce flag read from terminfo entries: the machine's own (xterm has it,
// GNU screen's does not), entries made here in both formats, and what is no
// entry at all.

#include "console/terminal/posix/terminfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace versewright {
namespace {

// An entry with `bools` booleans, bce (the 29th) as given, and the names
// "test|a test entry".
std::vector<unsigned char> entry(int magic, std::size_t bools, bool bce) {
  const std::string names = "test|a test entry";
  std::vector<unsigned char> bytes;
  const auto put_short = [&bytes](std::size_t value) {
    bytes.push_back(static_cast<unsigned char>(value & 0xff));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
  };
  put_short(static_cast<std::size_t>(magic));
  put_short(names.size() + 1);
  put_short(bools);
  put_short(0);
  put_short(0);
  put_short(0);
  bytes.insert(bytes.end(), names.begin(), names.end());
  bytes.push_back(0);
  for (std::size_t i = 0; i < bools; ++i) bytes.push_back(i == 28 && bce ? 1 : 0);
  return bytes;
}

TEST(terminfo, the_machines_entries_say_which_terminals_erase_in_the_current_background) {
  // ncurses-base's entries, which every Debian system has.
  EXPECT_EQ(erases_in_current_background("xterm"), true);
  EXPECT_EQ(erases_in_current_background("linux"), true);
  EXPECT_EQ(erases_in_current_background("screen"), false);
}

TEST(terminfo, entries_of_both_formats_and_too_few_booleans) {
  EXPECT_EQ(erases_in_current_background(entry(0432, 30, true)), true);
  EXPECT_EQ(erases_in_current_background(entry(01036, 30, true)), true);
  EXPECT_EQ(erases_in_current_background(entry(0432, 30, false)), false);
  EXPECT_EQ(erases_in_current_background(entry(0432, 28, true)), false) << "no bce among 28 booleans";
}

TEST(terminfo, what_is_no_entry_says_nothing) {
  EXPECT_EQ(erases_in_current_background(std::vector<unsigned char>{}), std::nullopt);
  EXPECT_EQ(erases_in_current_background(std::vector<unsigned char>(40, 0x41)), std::nullopt);
  std::vector<unsigned char> cut = entry(0432, 30, true);
  cut.resize(20);
  EXPECT_EQ(erases_in_current_background(cut), std::nullopt);
  EXPECT_EQ(erases_in_current_background(""), std::nullopt);
  EXPECT_EQ(erases_in_current_background("../../etc/passwd"), std::nullopt);
  EXPECT_EQ(erases_in_current_background("no-such-terminal-anywhere"), std::nullopt);
}

TEST(terminfo, directories_in_the_order_ncurses_searches_them) {
  using dirs = std::vector<std::string>;
  EXPECT_EQ(terminfo_directories(nullptr, nullptr, nullptr),
            (dirs{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));
  EXPECT_EQ(terminfo_directories("/t", "/home/u", "/a::/b"),
            (dirs{"/t", "/home/u/.terminfo", "/a", "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/b"}));
}

}  // namespace
}  // namespace versewright
