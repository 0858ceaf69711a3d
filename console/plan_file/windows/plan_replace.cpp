#include "console/plan_file/windows/plan_replace.h"

namespace versewright {

namespace {

DWORD error_of(BOOL ok) {
  if (ok) return 0;
  // A failure must never read as success.
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

// `attempt`, a step on `names`, tried again while another program holds one.
template <class Attempt, class... Names>
DWORD retried(const win32_file_calls& calls, Attempt attempt, const Names&... names) {
  return with_retries(attempt, [&](DWORD error) { return worth_retrying(calls, error, names...); }, calls.sleep);
}

DWORD move_file(const win32_file_calls& calls, const std::wstring& from, const std::wstring& to, DWORD flags) {
  return retried(
      calls, [&] { return error_of(calls.move_file(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)); },
      from, to);
}

// Both names as they were before the replace, or the new plan in place: what
// the replace may have made of the backup goes.
void drop_backup(const win32_file_calls& calls, const std::wstring& backup, replace_outcome& outcome) {
  if (look_up(calls, backup) == presence::missing) return;
  if (const DWORD error = remove_file(calls, backup); error != 0) {
    outcome.backup_left = true;
    outcome.removal_error = error;
  }
}

// ReplaceFileW failed with the old plan gone from its name, as far as can be
// seen: moved to the backup (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2), or lost some
// other way. The new plan goes into place if it can, else the old one back.
replace_outcome recover(const win32_file_calls& calls, const std::wstring& target, const std::wstring& source,
                        const std::wstring& backup, DWORD failure) {
  replace_outcome outcome;
  if (move_file(calls, source, target, MOVEFILE_REPLACE_EXISTING) == 0) {
    drop_backup(calls, backup, outcome);
    return outcome;
  }
  outcome.error = failure;
  // Without MOVEFILE_REPLACE_EXISTING: whatever the plan's name may hold stays.
  if (look_up(calls, backup) != presence::missing && move_file(calls, backup, target, 0) == 0) return outcome;
  // Neither moves (the disk or the network gone, say): each plan stays where
  // it is, and the report says where. The backup goes only once the plan's
  // name is seen to hold a plan.
  const presence plan = look_up(calls, target);
  outcome.plan_name_empty = plan != presence::there;
  outcome.old_plan_kept = look_up(calls, backup) != presence::missing;
  if (plan == presence::there) drop_backup(calls, backup, outcome);
  return outcome;
}

}  // namespace

presence look_up(const win32_file_calls& calls, const std::wstring& name) {
  if (calls.get_attributes(name.c_str()) != INVALID_FILE_ATTRIBUTES) return presence::there;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? presence::missing : presence::unknown;
}

bool open_elsewhere(const win32_file_calls& calls, const std::wstring& name) {
  HANDLE probe = calls.create_file(name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    calls.close_handle(probe);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

DWORD remove_file(const win32_file_calls& calls, const std::wstring& name) {
  const DWORD error = retried(calls, [&] { return error_of(calls.delete_file(name.c_str())); }, name);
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
  const auto worth_another_try = [&](DWORD failure) {
    if (look_up(calls, target) != presence::there) return false;
    return failure == ERROR_UNABLE_TO_REMOVE_REPLACED || failure == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
           failure == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || worth_retrying(calls, failure, target, source);
  };
  with_retries(attempt, worth_another_try, calls.sleep);
  if (error == 0) {
    drop_backup(calls, backup, outcome);
    return outcome;
  }
  if (look_up(calls, target) != presence::there) {
    const bool no_old_plan = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    if (!no_old_plan || look_up(calls, backup) != presence::missing) {
      return recover(calls, target, source, backup, error);
    }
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
