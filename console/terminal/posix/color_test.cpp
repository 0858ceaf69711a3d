// The exact bytes of each of the 16 colours. The PC palette puts blue in bit 0
// and red in bit 2, SGR the other way round; every colour stands on the
// console's black (40); and a dark colour turns the intensity off (22), since
// the Linux console shows 90-97 with it on and 30-37 alone would leave it so.

#include <gtest/gtest.h>

#include <string>

#include "console/terminal/posix/screen_escapes.h"

namespace versewright {
namespace {

TEST(color_escape, each_pc_colour_on_black_and_the_dark_ones_at_normal_intensity) {
  const struct {
    const char* name;
    std::string bytes;
  } expected[16] = {
      {"black", "\x1b[22;30;40m"},      {"blue", "\x1b[22;34;40m"},          {"green", "\x1b[22;32;40m"},
      {"cyan", "\x1b[22;36;40m"},       {"red", "\x1b[22;31;40m"},           {"magenta", "\x1b[22;35;40m"},
      {"brown", "\x1b[22;33;40m"},      {"light grey", "\x1b[22;37;40m"},    {"dark grey", "\x1b[90;40m"},
      {"light blue", "\x1b[94;40m"},    {"light green", "\x1b[92;40m"},      {"light cyan", "\x1b[96;40m"},
      {"light red", "\x1b[91;40m"},     {"light magenta", "\x1b[95;40m"},    {"yellow", "\x1b[93;40m"},
      {"white", "\x1b[97;40m"},
  };
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(color_escape(pc), expected[pc].bytes) << "PC colour " << pc << ", " << expected[pc].name;
  }
}

}  // namespace
}  // namespace versewright
