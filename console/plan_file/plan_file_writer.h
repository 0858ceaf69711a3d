#pragma once
// The plan file's rule, which refuses, replaces or writes the plan in place
// (told once, where it is made: plan_file_writer.cpp), and the file
// operations each platform supplies it with (plan_file_ops).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace versewright {

class plan_file_ops {
 public:
  enum class kind {
    missing,         // nothing of that name
    sole_regular,    // an ordinary file with one name: safe to replace
    // A link, several names, a special file, a directory, or unknown: a
    // lookup that failed, or extended attributes that could not all be read.
    something_else,
  };
  // What a replacement has to take over from the old file, where the platform
  // does not keep it through the rename itself: permission bits, owner, group
  // and extended attributes by name with their values as the system stores
  // them (on POSIX those posix/extended_attributes.h names); on Windows the
  // file attributes a replace must carry.
  struct attributes {
    unsigned permissions = 0;
    unsigned owner = 0;
    unsigned group = 0;
    std::vector<std::pair<std::string, std::string>> extended;
    unsigned file_attributes = 0;  // FILE_ATTRIBUTE_* bits
  };
  struct existing {
    // Spelled out, so `{what, keep}` leaves the directory's say at its default.
    existing(kind found = kind::missing, std::optional<attributes> kept = std::nullopt, bool fixed = false)
        : what(found), keep(std::move(kept)), names_fixed(fixed) {}

    kind what;
    std::optional<attributes> keep;  // for a sole regular file, where needed
    // The directory lets no name in it be replaced or removed (append-only or
    // immutable).
    bool names_fixed;
  };
  // The steps of a replace, each of which may fail.
  enum class step { create_temporary, take_over, write, sync, close, rename };

  virtual ~plan_file_ops() = default;

  // What stands at `name` now, without following a link.
  virtual existing look(const std::string& name) = 0;
  // 0 when this user may open whatever stands at `name` for writing; otherwise
  // the error such an open is sure to be refused with (a read-only file, a
  // read-only file system, a directory). Opens nothing for writing, and any
  // other failure of the check counts as 0: the step that does the work then
  // meets it and reports it.
  virtual int write_refusal(const std::string& name) = 0;
  // For a missing `name`: 0 when this user may add a file of that name to its
  // directory; otherwise the error a create there is sure to be refused with (a
  // directory closed to this user, immutable, on a read-only file system).
  // Creates nothing. Whatever it cannot be sure of counts as 0.
  virtual int create_refusal(const std::string& name) = 0;

  // The steps below return 0 or the system's error number. One file is open at a
  // time; reserve, read, write, truncate, sync and close act on it.

  // Creates and opens a new, uniquely named file in the directory of `name`, and
  // sets `temporary` to its name, noted for removal should the program be ended
  // before it is renamed or removed. For a first plan (`old` is what look found
  // there) it is made as a plain create of `name` would make it (the
  // platform's defaults for a new file, nothing narrowed); one that is to
  // replace an old plan may be closed to everyone else until take_over gives it
  // what the old file had.
  virtual int create_temporary(const std::string& name, const existing& old, std::string& temporary) = 0;
  // Gives the open temporary file what `old` had that it must keep. A first
  // plan's file was made as a plain create would make it, and keeps that.
  virtual int take_over(const existing& old) = 0;
  // Opens `name` itself for writing without cutting it, creating it when it is
  // missing, never waiting for a reader, and sets `length` to the bytes it
  // holds (none for a device or a FIFO, which has no length). An ordinary file
  // is opened for reading too where this user may read it; the open for
  // writing alone decides whether it is refused, and with which error.
  virtual int open_in_place(const std::string& name, std::optional<std::uint64_t>& length) = 0;
  // After a failed close: the very file open_in_place opened, open again for
  // writing, or the error that kept it (it is no longer under that name).
  virtual int reopen_in_place() = 0;
  // The first `size` bytes of the file open in place, into `bytes`; 0, or the
  // error that kept any of them from being read (a file this user may write
  // but not read, a device).
  virtual int read(std::size_t size, std::string& bytes) = 0;
  // Reserves room for `size` bytes in the open file without changing a byte or
  // the length of what it holds, so that a full disk, a quota or a size limit
  // shows here rather than halfway through the write. A device or a FIFO has
  // nothing to reserve.
  virtual int reserve(std::size_t size) = 0;
  // All of `text`, from byte `at` of the file (a device or a FIFO has no
  // place to start from, and takes it as it comes), in one call where the
  // system takes it whole.
  virtual int write(std::string_view text, std::uint64_t at) = 0;
  // Cuts the open file to `size` bytes; a device or a FIFO has no length to cut.
  virtual int truncate(std::size_t size) = 0;
  virtual int sync() = 0;
  virtual int close() = 0;
  // Puts `from` in the place of `to` in one step, keeping what the platform keeps.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Removes a temporary file nobody needs any more: 0 once it is gone, or the
  // error that kept it there.
  virtual int remove(const std::string& name) noexcept = 0;
  // Best effort: makes the rename into `name` last through a power cut.
  virtual void sync_directory(const std::string& name) noexcept = 0;

  // The system's own words for an error number these operations returned.
  virtual std::string describe(int error) const = 0;
  // Whether, after `error` from the step `at` of a replace, the old plan and
  // the temporary file still stand each under its own name (as they were, or
  // put back), so that the plan may be written in place once the temporary file
  // is gone.
  virtual bool may_write_in_place_after(step at, int error) const = 0;
  // Whether `error` from reserve only says the file system has no way to reserve
  // room; the plan is then written without that promise.
  virtual bool cannot_reserve(int error) const = 0;
  // Whether cutting the open file may be refused for a reason no earlier step
  // showed, where a plain truncate would have been refused before it changed
  // a byte (on Windows, a view another program has mapped).
  virtual bool cut_may_be_refused() const { return false; }
  // Whether a step that failed with `error`, tried `tries` times so far, is
  // worth another try; waits first where waiting is what may help (another
  // program's lock that ends).
  virtual bool try_again_after(int error, unsigned tries) = 0;

  // Holds back whatever would end the program (signals; on Windows Ctrl-C and
  // Ctrl-Break) until release_signals, where the open file has a length to
  // hold for; what came meanwhile arrives at the release. A platform with
  // nothing to hold leaves these empty.
  virtual void hold_signals() {}
  virtual void release_signals() {}
};

// Puts `text` into the file `name` by the rule. Stops the program on
// failure: a refused or failed create with the system's error number, a failed
// reserve, write, sync or close with 101, a failed rename with the system's error
// number, a temporary file that will not go with the system's error number (a
// failure already on its way keeps its own status and names the file too).
// A report of a failure after the first byte of an old plan changed also says
// what the file holds now: the old plan again, or what is left.
void write_plan_file(plan_file_ops& ops, const std::string& name, std::string_view text);

// Stops the program with the very report and status write_plan_file would
// stop with when the system is sure to refuse this user the plan file: over an
// old plan this user may not write, or where no new file may go. Creates and
// changes nothing, and any doubt counts as a yes: whatever it lets through,
// the write still checks for itself.
void check_plan_file(plan_file_ops& ops, const std::string& name);

}  // namespace versewright
