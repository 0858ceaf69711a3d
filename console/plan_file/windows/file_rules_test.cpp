// The rules the plan file's Win32 steps follow where Windows is not a quiet
// disk, tabled: which refusals are worth waiting out, how long the waits are,
// and what a reserve may set the allocation to.

#include "console/plan_file/windows/file_rules.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>
#include <vector>

namespace versewright {
namespace {

TEST(held_elsewhere, only_the_refusals_that_say_another_handle_is_in_the_way) {
  for (const DWORD error : std::vector<DWORD>{ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
    EXPECT_TRUE(held_elsewhere(error)) << error;
    EXPECT_FALSE(perhaps_held_elsewhere(error)) << error;
  }
  // Another handle, or a refusal no wait changes: the files are looked at.
  EXPECT_FALSE(held_elsewhere(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(perhaps_held_elsewhere(ERROR_ACCESS_DENIED));
  for (const DWORD error : std::vector<DWORD>{ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_WRITE_PROTECT,
                      ERROR_DISK_FULL, ERROR_INVALID_PARAMETER, ERROR_UNABLE_TO_MOVE_REPLACEMENT,
                      ERROR_NETNAME_DELETED, ERROR_FILE_EXISTS}) {
    EXPECT_FALSE(held_elsewhere(error)) << error;
    EXPECT_FALSE(perhaps_held_elsewhere(error)) << error;
  }
}

TEST(retry_pauses, doubling_to_about_two_seconds_in_all) {
  const DWORD total = std::accumulate(std::begin(retry_pauses_ms), std::end(retry_pauses_ms), DWORD{0});
  EXPECT_GE(total, 1800u);
  EXPECT_LE(total, 2500u);
  // A lock of a few milliseconds costs a few milliseconds.
  EXPECT_LE(retry_pauses_ms[0], 20u);
  EXPECT_TRUE(std::is_sorted(std::begin(retry_pauses_ms), std::end(retry_pauses_ms)));
  EXPECT_LE(*std::max_element(std::begin(retry_pauses_ms), std::end(retry_pauses_ms)), 500u);
}

TEST(with_retries, tries_again_only_while_it_is_worth_it_and_the_pauses_last) {
  struct retry_case {
    const char* name;
    std::vector<DWORD> results;  // what each try gives; the last one repeats
    DWORD expected;
    std::size_t tries;
  };
  constexpr std::size_t all = std::size(retry_pauses_ms) + 1;
  const retry_case cases[] = {
      {"at_once", {0}, 0, 1},
      {"after_two_sharing_violations", {32, 32, 0}, 0, 3},
      {"a_lock_violation_then_access_denied", {33, 5, 0}, 0, 3},
      {"never_let_go", {32}, 32, all},
      {"a_failure_no_wait_changes", {ERROR_DISK_FULL}, ERROR_DISK_FULL, 1},
      {"held_then_a_real_failure", {32, ERROR_FILE_NOT_FOUND}, ERROR_FILE_NOT_FOUND, 2},
  };
  const auto held_or_denied = [](DWORD error) { return held_elsewhere(error) || perhaps_held_elsewhere(error); };
  for (const auto& c : cases) {
    std::size_t tries = 0;
    std::vector<DWORD> pauses;
    const DWORD got = with_retries(
        [&] { return c.results[std::min(tries++, c.results.size() - 1)]; }, held_or_denied,
        [&](DWORD ms) { pauses.push_back(ms); });
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(tries, c.tries) << c.name;
    // A pause before every try but the first, in the table's order.
    EXPECT_EQ(pauses, std::vector<DWORD>(retry_pauses_ms, retry_pauses_ms + (c.tries - 1))) << c.name;
  }
}

TEST(allocation_to_reserve, room_for_the_new_plan_never_below_the_files_end) {
  struct reserve_case {
    const char* name;
    std::int64_t wanted, end_of_file, allocated;
    std::optional<std::int64_t> expected;
  };
  const reserve_case cases[] = {
      {"a_longer_plan", 13603, 2000, 4096, 13603},
      {"an_empty_file", 13603, 0, 0, 13603},
      // The room is there: nothing to change, and nothing freed.
      {"a_shorter_plan_in_a_longer_file", 13603, 20000, 20480, std::nullopt},
      {"exactly_the_room_there", 8192, 5000, 8192, std::nullopt},
      // Less allocated than the file's length (compressed, sparse): up to the
      // end, never below it, where NTFS and FAT would cut the file.
      {"shorter_plan_in_a_sparse_file", 13603, 20000, 4096, 20000},
      {"longer_plan_in_a_sparse_file", 30000, 20000, 4096, 30000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allocation_to_reserve(c.wanted, c.end_of_file, c.allocated), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace versewright
