// What every screen of every run must be, whatever the case itself looks at:
// each run's bytes are read back on a dark terminal and on a light one as the
// session ends (tests/e2e/screen_checks.h).

#include <gtest/gtest.h>

#include "harness/session.h"
#include "screen_checks.h"

namespace e2e {
namespace {

void check_screens(const session& run) { EXPECT_TRUE(every_screen_legible(run)); }

[[maybe_unused]] const bool checked = (session::check_every_session(check_screens), true);

}  // namespace
}  // namespace e2e
