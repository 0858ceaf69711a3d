#pragma once
// Putting the new plan in the old one's place on Windows, and removing what is
// left, when other programs and ReplaceFileW itself do not make it easy.
//
// ReplaceFileW keeps the old plan's attributes, ACL and streams, and moves the
// old plan to a backup name first. When it fails halfway
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT, _2), the old plan may be under the backup
// name only: then the new plan is moved into place, or failing that the old one
// is moved back, and when neither moves, both stay where they are and the
// temporary file is kept, never deleted while it holds the only copy of a plan.
// Every replace, move and removal is tried again for a while when another
// program holds a file for a moment (file_rules.h).

#include <windows.h>

#include <string>

#include "console/plan_file/windows/file_calls.h"

namespace versewright {

struct replace_outcome {
  // 0 when the new plan is in place; else the error that kept it out.
  DWORD error = 0;
  // The plan's name holds neither plan: the temporary file keeps the new one,
  // and `old_plan_kept` says whether the backup keeps the old one.
  bool plan_name_empty = false;
  bool old_plan_kept = false;
  // The backup copy of the old plan is there still and could not be removed
  // (removal_error), though the plan's name holds a plan.
  bool backup_left = false;
  DWORD removal_error = 0;
};

// Puts `source` (the temporary file) in the place of `target`, keeping the old
// plan under `backup` (a name nothing else uses) while it works. All three are
// full names. A missing `target` is a first plan, moved into place.
replace_outcome replace_plan(const win32_file_calls& calls, const std::wstring& target, const std::wstring& source,
                             const std::wstring& backup);

// Removes `name`, trying again while another program holds it. 0 once it is
// gone (or was never there), else the error.
DWORD remove_file(const win32_file_calls& calls, const std::wstring& name);

// Whether anything stands at `name`. A name that cannot be looked at counts as
// there: a plan is never assumed gone.
bool name_taken(const std::wstring& name);

}  // namespace versewright
