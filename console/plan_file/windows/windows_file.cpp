#include "console/plan_file/windows/windows_file.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

#include "console/stop.h"
#include "console/plan_file/windows/file_rules.h"
#include "console/plan_file/windows/leftover_file.h"
#include "console/plan_file/windows/plan_replace.h"
#include "console/windows/win32_error.h"

namespace versewright {

namespace {

// Narrow names are in the ANSI code page, as everywhere else in a Windows
// program's narrow strings (std::filesystem::path::string() included).
std::wstring wide_name(const std::string& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
  return wide;
}

// The error of the call that just failed. A failure must never read as success,
// so a call that failed without saying why counts as a general failure.
int last_error() {
  const DWORD error = ::GetLastError();
  return static_cast<int>(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
}

// ReplaceFileW is given full names: Wine's takes the directory of a bare name
// for invalid (ERROR_DIRECTORY).
std::wstring full_name(const std::wstring& name) {
  const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return full;
}

// The name every Win32 call on the plan's files is given: full, in its long
// form, so that a plan near MAX_PATH, whose temporary and backup names are
// longer still, is written wherever a plain create of it would be.
std::wstring system_name(const std::string& name) { return long_name_form(full_name(wide_name(name))); }

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether the file has this one name only. Not knowing counts as no: a file
// with a second name must be written in place, where the other name sees the
// new plan too, as it would a plain create-or-truncate's.
bool sole_name(const win32_file_calls& calls, const std::wstring& name) {
  HANDLE file = calls.create_file(name.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool sole = calls.get_handle_information(file, &info) && info.nNumberOfLinks == 1;
  calls.close_handle(file);
  return sole;
}

// Where ReplaceFileW keeps the old plan while it works: beside it, named like
// the temporary file, and a name nothing is seen to have. Empty when there is
// none.
std::string backup_name(const win32_file_calls& calls, const std::string& name) {
  const std::string stem = name + "." + std::to_string(::GetCurrentProcessId()) + "-";
  for (unsigned count = 0; count < 1000; ++count) {
    std::string candidate = stem + std::to_string(count) + ".bak";
    if (look_up(calls, system_name(candidate)) == presence::missing) return candidate;
  }
  return {};
}

// Whether this user may delete `name` (a DELETE-access open, which reads and
// writes nothing): a replace takes that, of the old plan and of the temporary
// file, and a folder may grant writing a file but not deleting it.
// ERROR_ACCESS_DENIED when it may not; anything else is for the step itself
// to meet.
DWORD delete_refused(const win32_file_calls& calls, const std::wstring& name) {
  HANDLE probe = calls.create_file(name.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    calls.close_handle(probe);
    return 0;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_ACCESS_DENIED ? error : 0;
}

// A new file beside the plan, under the first name `stem`N`suffix` that
// nothing has: made with CREATE_NEW, so no file already there, a stale one or
// another run's, is ever taken over.
struct new_file {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string name;
  std::wstring wide;  // as the system is given it
  DWORD error = 0;    // when none could be made
};
new_file create_beside(const win32_file_calls& calls, const std::string& stem, const char* suffix, DWORD access,
                       DWORD share, DWORD flags) {
  new_file made;
  for (unsigned count = 0; count < 1000; ++count) {
    made.name = stem + std::to_string(count) + suffix;
    made.wide = system_name(made.name);
    made.handle = calls.create_file(made.wide.c_str(), access, share, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (made.handle != INVALID_HANDLE_VALUE) return made;
    made.error = static_cast<DWORD>(last_error());
    if (made.error != ERROR_FILE_EXISTS && made.error != ERROR_ALREADY_EXISTS) return made;
  }
  made.error = ERROR_FILE_EXISTS;
  return made;
}

// Whether this user could delete by name a file they make beside the plan: a
// folder may grant making files but not deleting them, and would then keep
// every temporary file. Asked of a probe that goes when its handle closes
// (FILE_FLAG_DELETE_ON_CLOSE, asked for as it is made), so nothing is left
// whatever the answer. ERROR_ACCESS_DENIED when it could not; a probe that
// cannot be made says nothing, and the temporary file's own create meets that.
// The probe has names of its own: a scanner that opens it as it goes leaves
// its name pending deletion a while, refused to any new file.
DWORD new_files_undeletable(const win32_file_calls& calls, const std::string& stem) {
  const new_file probe = create_beside(calls, stem, ".probe", DELETE, share_all, FILE_FLAG_DELETE_ON_CLOSE);
  if (probe.handle == INVALID_HANDLE_VALUE) return 0;
  const DWORD refused = delete_refused(calls, probe.wide);
  calls.close_handle(probe.handle);
  return refused;
}

}  // namespace

std::wstring long_name_form(const std::wstring& full) {
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return full;
}

win32_plan_file_ops::~win32_plan_file_ops() {
  if (file_ != nullptr) ::CloseHandle(file_);
}

void win32_plan_file_ops::starting_step() const noexcept {
  // Within the hold the file holds neither plan whole: the steps go on until
  // it does, and the control handler waits for them.
  if (!holding_) no_step_once_ending();
}

plan_file_ops::existing win32_plan_file_ops::look(const std::string& name) {
  const std::wstring wide = system_name(name);
  const DWORD found = calls_.get_attributes(wide.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) {
    return {::GetLastError() == ERROR_FILE_NOT_FOUND ? kind::missing : kind::something_else, std::nullopt};
  }
  constexpr DWORD not_a_plain_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if ((found & not_a_plain_file) != 0 || !sole_name(calls_, wide)) return {kind::something_else, std::nullopt};
  // Read-only is not among them: such a plan is refused before any replace.
  constexpr DWORD carried =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  attributes keep;
  keep.file_attributes = found & carried;
  // A plan this user may write but not delete can only be written in place:
  // known now, before a temporary file is made that could not go again.
  const bool fixed = delete_refused(calls_, wide) != 0;
  return {kind::sole_regular, keep, fixed};
}

int win32_plan_file_ops::write_refusal(const std::string& name) {
  HANDLE file = calls_.create_file(system_name(name).c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    calls_.close_handle(file);
    return 0;
  }
  const int error = last_error();
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? error : 0;
}

// Win32 has no question that tells whether a create would be refused without
// making the file (short of weighing the directory's security descriptor
// against the token, AccessCheck, which would still miss what the file system
// itself refuses): the write finds out for itself.
int win32_plan_file_ops::create_refusal(const std::string&) { return 0; }

int win32_plan_file_ops::create_temporary(const std::string& name, const existing&, std::string& temporary) {
  // Made and noted as one, so the control handler finds it from its first moment.
  leftover_step held;
  const std::string stem = name + "." + std::to_string(::GetCurrentProcessId()) + "-";
  if (const DWORD refused = new_files_undeletable(calls_, stem); refused != 0) return static_cast<int>(refused);
  // Binary by nature: WriteFile never turns "\n" into "\r\n".
  const new_file made = create_beside(calls_, stem, ".tmp", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
  if (made.handle == INVALID_HANDLE_VALUE) return static_cast<int>(made.error);
  note_leftover(made.wide);
  temporary = made.name;
  file_ = made.handle;
  disk_ = true;
  return 0;
}

int win32_plan_file_ops::take_over(const existing& old) {
  starting_step();
  if (!old.keep) return 0;
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  // NORMAL, alone, clears them all; 0 would change nothing.
  basic.FileAttributes = old.keep->file_attributes != 0 ? old.keep->file_attributes : FILE_ATTRIBUTE_NORMAL;
  return calls_.set_information(file_, FileBasicInfo, &basic, sizeof basic) ? 0 : last_error();
}

int win32_plan_file_ops::open_in_place(const std::string& name, std::optional<std::uint64_t>& length) {
  starting_step();
  // OPEN_ALWAYS: the file as it is, nothing cut (CREATE_ALWAYS would also
  // refuse a hidden or system file). Opened for reading too, so the old bytes
  // can be kept; where that is refused (a file this user may write but not
  // read, another program's handle that shares writing but not reading), the
  // open for writing alone answers, as the create's would have.
  const std::wstring wide = system_name(name);
  HANDLE file = calls_.create_file(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  readable_ = file != INVALID_HANDLE_VALUE;
  if (!readable_) {
    file = calls_.create_file(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return last_error();
  file_ = file;
  // Not knowing what it is must not pass for a device, which has no length
  // to cut.
  const DWORD type = calls_.get_file_type(file);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return last_error();
  disk_ = type == FILE_TYPE_DISK;
  length.reset();
  if (!disk_) return 0;
  LARGE_INTEGER size{};
  if (!calls_.get_file_size(file, &size)) return last_error();
  // Which file it is, to open the very same one again after a failed close.
  in_place_name_ = wide;
  BY_HANDLE_FILE_INFORMATION identity{};
  identity_known_ = calls_.get_handle_information(file, &identity) != FALSE;
  volume_ = identity.dwVolumeSerialNumber;
  index_ = (static_cast<std::uint64_t>(identity.nFileIndexHigh) << 32) | identity.nFileIndexLow;
  length = static_cast<std::uint64_t>(size.QuadPart);
  return 0;
}

int win32_plan_file_ops::reopen_in_place() {
  starting_step();
  if (!identity_known_) return ERROR_FILE_NOT_FOUND;
  HANDLE file = calls_.create_file(in_place_name_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION identity{};
  const bool same = calls_.get_handle_information(file, &identity) && identity.dwVolumeSerialNumber == volume_ &&
                    ((static_cast<std::uint64_t>(identity.nFileIndexHigh) << 32) | identity.nFileIndexLow) == index_;
  if (!same) {
    // Another file under the name now is not the one to put back.
    calls_.close_handle(file);
    return ERROR_FILE_NOT_FOUND;
  }
  file_ = file;
  return 0;
}

int win32_plan_file_ops::read(std::size_t size, std::string& bytes) {
  starting_step();
  if (!readable_) return ERROR_ACCESS_DENIED;
  LARGE_INTEGER start{};
  if (!calls_.set_file_pointer(file_, start, nullptr, FILE_BEGIN)) return last_error();
  bytes.assign(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD read = 0;
    if (!calls_.read_file(file_, bytes.data() + got, chunk, &read, nullptr)) return last_error();
    // Shorter than it was a moment ago: somebody else is at it.
    if (read == 0) return ERROR_HANDLE_EOF;
    got += read;
  }
  return 0;
}

int win32_plan_file_ops::reserve(std::size_t size) {
  starting_step();
  if (!disk_) return 0;
  FILE_STANDARD_INFO now{};
  if (!calls_.get_information(file_, FileStandardInfo, &now, sizeof now)) return last_error();
  const auto allocation =
      allocation_to_reserve(static_cast<std::int64_t>(size), now.EndOfFile.QuadPart, now.AllocationSize.QuadPart);
  if (!allocation) return 0;
  FILE_ALLOCATION_INFO reserved{};
  reserved.AllocationSize.QuadPart = *allocation;
  return calls_.set_information(file_, FileAllocationInfo, &reserved, sizeof reserved) ? 0 : last_error();
}

int win32_plan_file_ops::write(std::string_view text, std::uint64_t at) {
  starting_step();
  LARGE_INTEGER start{};
  start.QuadPart = static_cast<LONGLONG>(at);
  if (disk_ && !calls_.set_file_pointer(file_, start, nullptr, FILE_BEGIN)) return last_error();
  // One WriteFile for a whole plan; a disk file takes all of it or fails.
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!calls_.write_file(file_, text.data(), chunk, &written, nullptr)) return last_error();
    if (written == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(written);
  }
  return 0;
}

int win32_plan_file_ops::truncate(std::size_t size) {
  starting_step();
  if (!disk_) return 0;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!calls_.set_file_pointer(file_, end, nullptr, FILE_BEGIN) || !calls_.set_end_of_file(file_)) return last_error();
  return 0;
}

void win32_plan_file_ops::hold_signals() {
  // A device has no cut to wait for, and may take its time with the text: the
  // user must be able to end the program there.
  if (disk_ && !holding_) holding_.emplace();
}

void win32_plan_file_ops::release_signals() { holding_.reset(); }

int win32_plan_file_ops::sync() {
  starting_step();
  // A device has no disk to flush to.
  if (!disk_) return 0;
  return calls_.flush_file(file_) ? 0 : last_error();
}

int win32_plan_file_ops::close() {
  starting_step();
  HANDLE file = file_;
  file_ = nullptr;
  return calls_.close_handle(file) ? 0 : last_error();
}

int win32_plan_file_ops::rename(const std::string& from, const std::string& to) {
  // Renamed and forgotten as one: once it is the plan, the handler must leave it.
  leftover_step held;
  const std::string backup = backup_name(calls_, to);
  if (backup.empty()) return ERROR_FILE_EXISTS;
  const std::wstring source = system_name(from);
  const std::wstring backup_full = system_name(backup);
  const replace_outcome outcome = replace_plan(calls_, system_name(to), source, backup_full);
  if (outcome.backup_left) {
    note_leftover(backup_full);
    not_removed_.push_back({backup, outcome.removal_error});
  }
  if (outcome.plan_name_empty) {
    // The temporary file holds the new plan, and nothing else does: neither
    // the removal after this failure nor the control handler may take it.
    forget_leftover(source);
    kept_temporary_ = from;
    if (outcome.old_plan_kept) kept_backup_ = backup;
  } else if (outcome.error == 0) {
    forget_leftover(source);
  }
  return static_cast<int>(outcome.error);
}

int win32_plan_file_ops::remove(const std::string& name) noexcept {
  // The only copy of the new plan stays, for the report to name.
  if (name == kept_temporary_) return 0;
  leftover_step held;
  const std::wstring full = system_name(name);
  const DWORD error = remove_file(calls_, full);
  // One that stays is still noted for the control handler.
  if (error == 0) forget_leftover(full);
  return static_cast<int>(error);
}

void win32_plan_file_ops::sync_directory(const std::string&) noexcept {}

std::string win32_plan_file_ops::describe(int error) const {
  return win32_error_text(static_cast<unsigned long>(error));
}

bool win32_plan_file_ops::may_write_in_place_after(step, int) const {
  // ReplaceFileW leaves both names as they were for any error but
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (and _MOVE_REPLACEMENT without a backup
  // name, which is never asked for); after that one rename puts the old plan
  // back where it can (plan_replace.h). With both plans off the plan's name,
  // writing it afresh there would leave the user three files to sort out.
  return kept_temporary_.empty();
}

bool win32_plan_file_ops::cannot_reserve(int error) const {
  // ERROR_CALL_NOT_IMPLEMENTED: Wine.
  return error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_INVALID_PARAMETER;
}

bool win32_plan_file_ops::cut_may_be_refused() const { return disk_; }

bool win32_plan_file_ops::try_again_after(int error, unsigned tries) {
  const auto code = static_cast<DWORD>(error);
  if (let_go_soon(code)) {
    if (tries > std::size(retry_pauses_ms)) return false;
    calls_.sleep(retry_pauses_ms[tries - 1]);
    return true;
  }
  constexpr unsigned most_tries = 3;
  return failing_for_a_moment(code) && tries < most_tries;
}

std::string win32_plan_file_ops::files_left_report() const {
  std::string report;
  if (!kept_temporary_.empty()) {
    report += "\r\nThe new plan is kept in " + kept_temporary_;
    report += kept_backup_.empty() ? "." : " and the old one in " + kept_backup_ + ".";
  }
  for (const left_file& left : not_removed_) {
    report += "\r\n";
    report += win32_error_stop(static_cast<int>(left.error), "cannot remove " + left.name, left.error).what();
  }
  return report;
}

program_stop win32_plan_file_ops::with_files_left(const program_stop& stop) const {
  return program_stop(stop.status(), stop.what() + files_left_report(), stop.stream());
}

void win32_plan_file_ops::stop_if_files_left() const {
  if (kept_temporary_.empty() && not_removed_.empty()) return;
  // The report's first line is the first file's; the plan itself is written.
  std::string report = files_left_report().substr(2);
  const int status = not_removed_.empty() ? static_cast<int>(ERROR_GEN_FAILURE) : static_cast<int>(not_removed_[0].error);
  throw program_stop(status, report);
}

void windows_write_file(const std::string& name, std::string_view text, const win32_file_calls& calls) {
  win32_plan_file_ops ops(calls);
  try {
    write_plan_file(ops, name, text);
  } catch (const program_stop& stop) {
    throw ops.with_files_left(stop);
  }
  ops.stop_if_files_left();
}

void windows_check_file(const std::string& name) {
  win32_plan_file_ops ops;
  check_plan_file(ops, name);
}

bool windows_file_readable(const std::string& name) {
  HANDLE file = ::CreateFileW(system_name(name).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (!::CloseHandle(file)) throw win32_error_stop(exit_write_failed, "cannot close " + name, ::GetLastError());
  return true;
}

}  // namespace versewright
