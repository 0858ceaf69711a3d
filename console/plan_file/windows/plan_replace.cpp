#include "console/plan_file/windows/plan_replace.h"

#include "console/plan_file/windows/file_rules.h"

namespace versewright {

namespace {

DWORD error_of(BOOL ok) {
  if (ok) return 0;
  // A failure must never read as success.
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

template <class Attempt>
DWORD retried(const win32_file_calls& calls, Attempt attempt) {
  return with_retries(attempt, briefly_held, calls.sleep);
}

DWORD move_file(const win32_file_calls& calls, const std::wstring& from, const std::wstring& to, DWORD flags) {
  return retried(calls, [&] { return error_of(calls.move_file(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)); });
}

// Both names as they were before the replace: what it may still have made of
// the backup goes, the plan's name holding the old plan.
void drop_backup(const win32_file_calls& calls, const std::wstring& backup, replace_outcome& outcome) {
  if (!name_taken(backup)) return;
  if (const DWORD error = remove_file(calls, backup); error != 0) {
    outcome.backup_left = true;
    outcome.removal_error = error;
  }
}

// ReplaceFileW failed with the old plan gone from its name: moved to the
// backup (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, and _MOVE_REPLACEMENT without a
// backup), or lost some other way. The new plan goes into place if it can,
// else the old one back.
replace_outcome recover(const win32_file_calls& calls, const std::wstring& target, const std::wstring& source,
                        const std::wstring& backup, DWORD failure) {
  replace_outcome outcome;
  if (move_file(calls, source, target, MOVEFILE_REPLACE_EXISTING) == 0) {
    drop_backup(calls, backup, outcome);
    return outcome;
  }
  outcome.error = failure;
  if (name_taken(backup) && move_file(calls, backup, target, 0) == 0) return outcome;
  // Neither moves (the disk or the network gone, say): each plan stays where
  // it is, and the report says where.
  outcome.plan_name_empty = !name_taken(target);
  outcome.old_plan_kept = name_taken(backup);
  if (!outcome.plan_name_empty) drop_backup(calls, backup, outcome);
  return outcome;
}

}  // namespace

bool name_taken(const std::wstring& name) {
  if (::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = ::GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

DWORD remove_file(const win32_file_calls& calls, const std::wstring& name) {
  const DWORD error = retried(calls, [&] { return error_of(calls.delete_file(name.c_str())); });
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
}

replace_outcome replace_plan(const win32_file_calls& calls, const std::wstring& target, const std::wstring& source,
                             const std::wstring& backup) {
  replace_outcome outcome;
  DWORD error = 0;
  const auto attempt = [&]() -> DWORD {
    error = error_of(calls.replace_file(target.c_str(), source.c_str(), backup.c_str(), 0, nullptr, nullptr));
    return error;
  };
  // Tried again while both files keep their names and the refusal may be
  // another program's lock: on the new file, or on the old one, which Windows
  // may report as the old plan that could not be removed.
  const auto worth_retrying = [&](DWORD failure) {
    if (!name_taken(target)) return false;
    return briefly_held(failure) || failure == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           failure == ERROR_UNABLE_TO_MOVE_REPLACEMENT || failure == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
  };
  with_retries(attempt, worth_retrying, calls.sleep);
  if (error == 0) {
    drop_backup(calls, backup, outcome);
    return outcome;
  }
  if (!name_taken(target)) {
    const bool no_old_plan = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    if (!no_old_plan || name_taken(backup)) return recover(calls, target, source, backup, error);
    // A first plan, moved into place. (A missing directory fails the move as
    // it failed the replace.)
    outcome.error = move_file(calls, source, target, MOVEFILE_REPLACE_EXISTING);
    return outcome;
  }
  outcome.error = error;
  drop_backup(calls, backup, outcome);
  return outcome;
}

}  // namespace versewright
