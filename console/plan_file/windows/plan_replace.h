#pragma once
// Putting the new plan in the old one's place on Windows, and removing what is
// left, when other programs and ReplaceFileW itself do not make it easy.
//
// ReplaceFileW carries over what Microsoft lists (the old plan's creation time,
// short name, object identifier, DACL, encryption, compression and the named
// streams the new file lacks), and moves the old plan to a backup name first. When it fails halfway
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, or _MOVE_REPLACEMENT where both names are
// not where they were), the old plan may be under the backup name only: then
// the new plan is moved into place, or failing that the old one is moved back,
// and when neither moves, both stay where they are and the temporary file is
// kept, never deleted while it holds the only copy of a plan. Every replace,
// move and removal is tried again for a while when another program holds a file
// for a moment (file_rules.h), and not when nothing holds it.

#include <windows.h>

#include <string>

#include "console/plan_file/windows/file_calls.h"
#include "console/plan_file/windows/file_rules.h"

namespace versewright {

struct replace_outcome {
  // 0 when the new plan is in place; else the error that kept it out.
  DWORD error = 0;
  // The plan's name holds neither plan (or cannot be looked at): the temporary
  // file keeps the new one, and `old_plan_kept` says whether the backup may
  // keep the old one.
  bool plan_name_empty = false;
  bool old_plan_kept = false;
  // The backup copy of the old plan is there still and could not be removed
  // (removal_error), though the plan's name holds a plan.
  bool backup_left = false;
  DWORD removal_error = 0;
};

// Puts `source` (the temporary file) in the place of `target`, keeping the old
// plan under `backup` (a name nothing else uses) while it works. All three are
// full names. A missing `target` is a first plan, moved into place. Where it
// fails with the plan's name holding a plan, the temporary file is where it was.
replace_outcome replace_plan(const win32_file_calls& calls, const std::wstring& target, const std::wstring& source,
                             const std::wstring& backup);

// Removes `name`, trying again while another program holds it. 0 once it is
// gone (or was never there), else the error.
DWORD remove_file(const win32_file_calls& calls, const std::wstring& name);

// What a lookup finds at a name. One that fails (a share that drops for a
// moment, a name this user may not look at) is `unknown`: neither a file that
// is there nor one that is gone, so no copy of a plan is removed on it.
enum class presence { there, missing, unknown };
presence look_up(const win32_file_calls& calls, const std::wstring& name);

// Whether another program has `name` open: a probe that shares nothing is
// refused with a sharing violation then. It asks for DELETE access, which no
// data is read or written with.
bool open_elsewhere(const win32_file_calls& calls, const std::wstring& name);

// Whether a step on `names` that failed with `error` is worth another try:
// another program's handle is in the way, surely or as far as can be seen.
template <class... Names>
bool worth_retrying(const win32_file_calls& calls, DWORD error, const Names&... names) {
  if (held_elsewhere(error)) return true;
  return perhaps_held_elsewhere(error) && (open_elsewhere(calls, names) || ...);
}

}  // namespace versewright
