#pragma once
// The plan file through the Win32 file API: bytes exactly as given (no "\n"
// turned into "\r\n"), and an old plan that survives any failure to write the
// new one.

#include <string>
#include <string_view>

#include "console/stop.h"

namespace versewright {

// The file-system calls the plan file needs, one per step, so the rule that
// strings them together can also run against a file system that fails on cue.
// Each call that fails leaves its Win32 error code for last_error().
class file_system {
 public:
  using handle = void*;
  enum class entry { missing, ordinary_file, other };

  virtual ~file_system() = default;
  // What stands under `name`. Anything that is not plainly a file (a directory,
  // a link, a device) or cannot be looked at is `other`.
  virtual entry look_up(const std::wstring& name) = 0;
  // Creates or truncates `name` for writing; null on failure.
  virtual handle create(const std::wstring& name) = 0;
  virtual bool write(handle file, std::string_view bytes) = 0;
  virtual bool flush(handle file) = 0;
  virtual bool close(handle file) = 0;
  // Puts `from` in the place of `to`, whether or not `to` exists.
  virtual bool replace(const std::wstring& from, const std::wstring& to) = 0;
  virtual bool remove(const std::wstring& name) = 0;
  virtual unsigned long last_error() = 0;
};

// The real one.
file_system& win32_file_system();

// The steps of writing the plan file, each with its own way of failing.
enum class plan_file_step { create, write, flush, close, replace };

// A step that failed with Win32 error `error`. Creating the file, or putting
// the new one in the old one's place, stops with the system's error code as
// status (never 0: a failure must not look like success); writing, flushing and
// closing stop with 101.
program_stop plan_file_stop(plan_file_step step, const std::string& name, unsigned long error);

// Creates or replaces `name` with `text`. A missing name or an ordinary file is
// replaced: the text goes to a temporary file beside it in one write, is flushed
// to the disk, closed, and only then moved over the old file, so a failure at any
// step leaves the old plan as it was (and removes the temporary file). Anything
// else under that name (a directory, a link, a device) is written in place, and
// a directory stops with ERROR_ACCESS_DENIED (5).
void write_plan_file(file_system& files, const std::string& name, std::string_view text);

// True when `name` opens for reading. It is opened sharing everything, so a
// plan that another program has open still counts, and closed again unread. A
// directory of that name, or anything that will not open, counts as no file; a
// failed close stops.
bool windows_file_readable(const std::string& name);

}  // namespace versewright
