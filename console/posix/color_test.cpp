#include <gtest/gtest.h>

#include "console/posix/posix_console.h"

namespace versewright {
namespace {

// The PC palette puts blue in bit 0 and red in bit 2; SGR counts the other way.
TEST(sgr_foreground, mirrors_red_and_blue_and_brightens_with_bit_3) {
  const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(sgr_foreground(pc), expected[pc]) << "PC colour " << pc;
}

}  // namespace
}  // namespace versewright
