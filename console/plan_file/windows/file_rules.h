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

// ==== An undo's steps ====

// What another program lets go of in a moment: its handle on a file, or a view
// of it it has mapped, which refuses every cut while it stands. A step of the
// undo that puts the old plan back waits for it, as the replace does.
constexpr bool let_go_soon(DWORD error) { return held_elsewhere(error) || error == ERROR_USER_MAPPED_FILE; }

// The disk or the network failing for the moment, or room that a step just
// gave back: worth a few more tries at once.
constexpr bool failing_for_a_moment(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_WRITE_FAULT ||
         error == ERROR_READ_FAULT || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_NOT_ENOUGH_QUOTA ||
         error == ERROR_UNEXP_NET_ERR || error == ERROR_NETNAME_DELETED || error == ERROR_SEM_TIMEOUT ||
         error == ERROR_IO_DEVICE || error == ERROR_GEN_FAILURE;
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
