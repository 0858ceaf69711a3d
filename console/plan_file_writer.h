#pragma once
// How the plan file reaches the disk without ever costing the user the plan that
// was there before. The rule lives here, once; each platform supplies the handful
// of file operations it is made of.
//
// A plan file that is missing, or is an ordinary file with a single name, is
// replaced: the new plan goes to a temporary file beside it, is written in one
// call, synced and closed, and only then renamed over the old one. A failure at
// any step removes the temporary file and leaves the old plan as it was, and two
// runs at once each rename a complete plan into place. Anything else in that
// place (a symbolic link, a file with several names, a device or a FIFO, a
// directory) is written in place as before, so a link the user made stays a
// link and its target gets the plan.

#include <optional>
#include <string>
#include <string_view>

namespace versewright {

class plan_file_ops {
 public:
  enum class kind {
    missing,         // nothing of that name
    sole_regular,    // an ordinary file with one name: safe to replace
    something_else,  // link, several names, special file, directory, or unknown
  };
  struct existing {
    kind what = kind::missing;
    // Permission bits of a sole regular file, so its replacement keeps them.
    std::optional<unsigned> permissions;
  };

  virtual ~plan_file_ops() = default;

  // What stands at `name` now, without following a link.
  virtual existing look(const std::string& name) = 0;

  // The steps below return 0 or the system's error number. One file is open at a
  // time; write, sync and close act on it.

  // Creates and opens a new, uniquely named file in the directory of `name`, and
  // sets `temporary` to its name. Without `permissions` the platform's default for
  // a new file applies.
  virtual int create_temporary(const std::string& name, std::optional<unsigned> permissions,
                               std::string& temporary) = 0;
  // Creates or truncates `name` itself and opens it, never waiting for a reader.
  virtual int open_in_place(const std::string& name) = 0;
  // All of `text`, in one call where the system takes it whole.
  virtual int write(std::string_view text) = 0;
  virtual int sync() = 0;
  virtual int close() = 0;
  // Puts `from` in the place of `to` in one step.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Best effort: a temporary file nobody needs any more.
  virtual void remove(const std::string& name) noexcept = 0;

  // The system's own words for an error number these operations returned.
  virtual std::string describe(int error) const = 0;
  // Whether create_temporary failing with `error` only says that the directory
  // takes no new file from us, so the plan may still be written in place.
  virtual bool refuses_new_files(int error) const = 0;
};

// Puts `text` into the file `name` by the rule above. Stops the program on
// failure: a failed create with the system's error number, a failed write, sync
// or close with 101, a failed rename with the system's error number.
void write_plan_file(plan_file_ops& ops, const std::string& name, std::string_view text);

}  // namespace versewright
