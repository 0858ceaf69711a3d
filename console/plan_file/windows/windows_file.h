#pragma once
// The plan file's operations (plan_file_ops) through the Win32 file API:
// bytes exactly as given (no "\n" turned into "\r\n").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/plan_file/plan_file_writer.h"
#include "console/stop.h"
#include "console/plan_file/windows/file_calls.h"
#include "console/plan_file/windows/leftover_file.h"

namespace versewright {

// The operations on Win32 handles, on every file by the long form of its full
// name. Error numbers are Win32 error codes, never 0 for a failure. ReplaceFileW
// carries the old plan's DACL and named streams over itself (plan_replace.h has
// Microsoft's list, which names no owner); take_over gives the
// temporary file the old plan's attributes (hidden, system, archive, not
// indexed) beforehand, so they stand whichever way the replace carries them.
class win32_plan_file_ops final : public plan_file_ops {
 public:
  // `calls`: the Win32 calls behind the replace, the removal and the reserve.
  explicit win32_plan_file_ops(const win32_file_calls& calls = {}) : calls_(calls) {}
  ~win32_plan_file_ops() override;
  win32_plan_file_ops(const win32_plan_file_ops&) = delete;
  win32_plan_file_ops& operator=(const win32_plan_file_ops&) = delete;

  // A directory, a link or junction, a device, or a file with several names
  // (or whose names cannot be counted) is `something_else`, written in place
  // (a directory then fails with
  // ERROR_ACCESS_DENIED, 5). A plan this user may not delete (a DELETE-access
  // open refused) has its name fixed: no replace could take it.
  existing look(const std::string& name) override;
  // Asks by opening the file for writing, sharing everything, and closing it
  // again: a read-only file or a write-protected disk is refused.
  int write_refusal(const std::string& name) override;
  // Always 0: nothing certain can be learnt without making the file.
  int create_refusal(const std::string& name) override;
  // Beside the plan, so the replace stays within one directory and one volume,
  // named from the process id and a count and made with CREATE_NEW, so no file
  // already there, a stale one or another run's, is ever taken over. Opened
  // sharing delete, so the control handler can remove it while it is open.
  // Where this user could not delete a file made there by name again (a
  // folder that grants writing but not deleting), none is made, and the step
  // is refused with ERROR_ACCESS_DENIED.
  int create_temporary(const std::string& name, const existing& old, std::string& temporary) override;
  int take_over(const existing& old) override;
  // Read and write where this user may read it, else write alone.
  int open_in_place(const std::string& name, std::optional<std::uint64_t>& length) override;
  int reopen_in_place() override;
  int read(std::size_t size, std::string& bytes) override;
  // The file's allocation raised to the new length (FileAllocationInfo),
  // never below the file's end, which would cut it there.
  int reserve(std::size_t size) override;
  int write(std::string_view text, std::uint64_t at) override;
  int truncate(std::size_t size) override;
  // Ctrl-C and Ctrl-Break wait (their handler takes the same lock as the steps
  // on the plan's files). A write the system holds up past their bound, and a
  // closed window within the system's 5 s, still end the program.
  void hold_signals() override;
  void release_signals() override;
  int sync() override;
  int close() override;
  // ReplaceFileW, which carries over the old plan's DACL and named streams, with
  // the old plan under a backup name of its own while it works; a first plan
  // moved into place. Tried again while another program holds a file for a
  // moment; after a replace that stopped halfway, each plan put where it
  // belongs as far as the system lets it (console/plan_file/windows/plan_replace.h).
  int rename(const std::string& from, const std::string& to) override;
  // Tried again while another program holds the file. One that stays is
  // noted for the control handler still; a temporary file that holds the only
  // copy of a plan is never removed.
  int remove(const std::string& name) noexcept override;
  // Nothing to do: NTFS journals the rename itself, and a directory handle
  // cannot be flushed by an ordinary user.
  void sync_directory(const std::string& name) noexcept override;
  std::string describe(int error) const override;
  // Any failure of a step of the replace, unless a replace that stopped
  // halfway left the plan's name without either plan.
  bool may_write_in_place_after(step at, int error) const override;
  bool cannot_reserve(int error) const override;
  // A view another program has mapped refuses every cut of a disk file
  // (ERROR_USER_MAPPED_FILE), as it refuses CREATE_ALWAYS.
  bool cut_may_be_refused() const override;
  // After the pauses of a replace where another program's handle or view is
  // in the way; a few times at once where the disk or the network failed.
  bool try_again_after(int error, unsigned tries) override;

  // What the steps left beside the plan that the user must hear of: `stop`'s
  // report with a line for each such file after it.
  program_stop with_files_left(const program_stop& stop) const;
  // Throws such a report, with the first removal's error as status, when a
  // file is left though the plan was written.
  void stop_if_files_left() const;

 private:
  struct left_file {
    std::string name;
    unsigned long error;
  };
  std::string files_left_report() const;
  // Every step but those within the hold: none starts once the control
  // handler has begun (leftover_file.h).
  void starting_step() const noexcept;

  win32_file_calls calls_;
  void* file_ = nullptr;  // HANDLE of the one open file
  bool disk_ = false;     // the open file is a disk file, with a length
  bool readable_ = false;  // and open for reading too
  // The file open_in_place opened, to open it again after a failed close.
  std::wstring in_place_name_;
  bool identity_known_ = false;
  unsigned long volume_ = 0;
  std::uint64_t index_ = 0;
  std::optional<leftover_step> holding_;  // from hold_signals to release_signals
  std::vector<left_file> not_removed_;
  // Set when the plan's name holds neither plan after a replace stopped halfway.
  std::string kept_temporary_;
  std::string kept_backup_;  // empty when the old plan was not found under it
};

// `full` (a full name) in the form that takes no MAX_PATH limit: `\\?\C:\...`,
// `\\?\UNC\server\share\...`; a name already in such a form as it is.
std::wstring long_name_form(const std::wstring& full);

// write_plan_file over these operations. A file the steps had to leave beside
// the plan stops the program with a report naming it, even when the plan
// itself was written.
void windows_write_file(const std::string& name, std::string_view text, const win32_file_calls& calls = {});

// check_plan_file over these operations.
void windows_check_file(const std::string& name);

// True when `name` opens for reading. It is opened sharing everything, so a
// plan that another program has open still counts, and closed again unread. A
// directory of that name, or anything that will not open, counts as no file; a
// failed close stops.
bool windows_file_readable(const std::string& name);

}  // namespace versewright
