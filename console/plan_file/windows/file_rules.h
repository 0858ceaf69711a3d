#pragma once
// The rules the plan file's Win32 steps follow where Windows differs from a quiet
// disk: another program holding a file for a moment, and a reserve that would cut.

#include <windows.h>

#include <cstdint>
#include <optional>

namespace versewright {

// ==== A file held for a moment ====

// Antivirus scanners, the search indexer and sync clients open a new file as
// soon as it is closed, often without letting anyone else delete or rename it
// meanwhile, and let go within moments. Windows refuses a replace, a rename or a
// removal then with one of these, which say another handle is in the way.
constexpr bool held_elsewhere(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// ERROR_ACCESS_DENIED comes from refusals no wait changes (a folder that lets
// nothing be deleted, a sticky directory under Wine) and at times from another
// program's handle on one of the files: worth a wait only while a file of the
// step is seen open elsewhere (plan_replace.h).
constexpr bool perhaps_held_elsewhere(DWORD error) { return error == ERROR_ACCESS_DENIED; }

// The pauses between tries, doubling up to half a second: a scanner's lock
// usually ends within the first few, and all of them together (2.13 s) outlast a
// slow one without keeping a user who asked for the impossible waiting long.
inline constexpr DWORD retry_pauses_ms[] = {10, 20, 40, 80, 160, 320, 500, 500, 500};

// Calls `attempt` (0, or the Win32 error it failed with) until it succeeds,
// fails for a reason no wait will change (`worth_retrying` false), or the pauses
// have run out; `pause` waits that many milliseconds. The last error, or 0.
template <class Attempt, class Worth, class Pause>
DWORD with_retries(Attempt attempt, Worth worth_retrying, Pause pause) {
  DWORD error = attempt();
  for (const DWORD ms : retry_pauses_ms) {
    if (error == 0 || !worth_retrying(error)) return error;
    pause(ms);
    error = attempt();
  }
  return error;
}

// ==== The in-place reserve ====

// What to set a file's allocation to so that `wanted` bytes fit without a byte
// of it changing, or nothing when that room is there already. Never below the
// file's end: on NTFS and FAT an allocation below the end cuts the file there,
// which for a plan shorter than the old one would cut the old plan before the
// new one is written.
constexpr std::optional<std::int64_t> allocation_to_reserve(std::int64_t wanted, std::int64_t end_of_file,
                                                            std::int64_t allocated) {
  const std::int64_t size = wanted > end_of_file ? wanted : end_of_file;
  if (size <= allocated) return std::nullopt;
  return size;
}

}  // namespace versewright
