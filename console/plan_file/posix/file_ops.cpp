#include "console/plan_file/posix/file_ops.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "console/plan_file/posix/extended_attributes.h"
#include "console/plan_file/posix/fixed_flags.h"
#include "console/posix/io.h"
#include "console/posix/signal_as_error.h"
#include "console/posix/signals_held.h"
#include "console/plan_file/posix/leftover_file.h"
#include "console/stop.h"

namespace versewright {

namespace {

void close_checked(int fd, const std::string& name) {
  // After a failed close the descriptor is gone either way; retrying could close
  // somebody else's.
  if (::close(fd) != 0) throw runtime_error_stop(exit_write_failed, "cannot close " + name, errno);
}

// Opened with O_NONBLOCK so a FIFO answers at once (a reader missing is ENXIO
// for writing) instead of stalling the program; once open, the descriptor goes
// back to blocking so the write itself is an ordinary one.
int open_without_waiting(const std::string& name, int flags, mode_t mode = 0) {
  const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

int error_of(int result) { return result == 0 ? 0 : errno; }

// The directory a name is in, as the name itself gives it.
std::string directory_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// Six letters or digits that another run, or anybody guessing, is unlikely to
// pick, from the kernel's random numbers or, failing those, the clock.
std::string unique_suffix() {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto mixed = static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(::getpid()) << 30);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed);
      mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(byte ^ (mixed >> 56));
    }
  }
  std::string suffix;
  for (const unsigned char byte : bytes) suffix += letters[byte % (sizeof letters - 1)];
  return suffix;
}

// All of `text` into the ordinary file `fd` from byte `at`, in one pwrite
// where the file takes it whole: 0, or the error of the call that failed (EIO
// when one wrote nothing).
int write_all_at(int fd, std::string_view text, std::uint64_t at) {
  while (!text.empty()) {
    const ssize_t written = ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(at));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
    at += static_cast<std::uint64_t>(written);
  }
  return 0;
}

}  // namespace

bool posix_file_readable(const std::string& name) {
  const int fd = open_without_waiting(name, O_RDONLY);
  if (fd < 0) return false;
  struct stat info {};
  const bool is_directory = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  close_checked(fd, name);
  return !is_directory;
}

posix_plan_file_ops::~posix_plan_file_ops() {
  if (fd_ >= 0) ::close(fd_);
  release_signals();
}

plan_file_ops::existing posix_plan_file_ops::look(const std::string& name) {
  existing found;
  found.names_fixed = names_fixed_in(directory_of(name));
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) {
    // Only a name that is really absent counts as missing; a lookup that failed
    // for another reason leaves the old way of writing in place.
    found.what = errno == ENOENT ? kind::missing : kind::something_else;
    return found;
  }
  found.what = kind::something_else;
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return found;
  // A file whose attributes cannot all be carried over keeps them where they
  // are: it is written in place.
  std::optional<named_attributes> extended = read_attributes(name);
  if (!extended) return found;
  found.what = kind::sole_regular;
  found.keep = attributes{static_cast<unsigned>(info.st_mode & 07777), info.st_uid, info.st_gid, std::move(*extended)};
  return found;
}

int posix_plan_file_ops::write_refusal(const std::string& name) {
  // What the open would reach, through a link; a name that went meanwhile is
  // the write's to find.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return 0;
  // An open for writing refuses a directory before it weighs any permission.
  if (S_ISDIR(info.st_mode)) return EISDIR;
  // Called directly, as create_refusal explains.
  if (::syscall(SYS_faccessat2, AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    const int error = errno;
    if (error == EACCES || error == EROFS) return error;
    // EPERM: an immutable file, or an older seccomp filter's answer.
    return error == EPERM && bytes_fixed_in(name) ? EPERM : 0;
  }
  // The access check lets an append-only file through; its open does not. A
  // device or a FIFO is not opened for a question: whoever is at its other
  // end could feel it.
  return S_ISREG(info.st_mode) && bytes_fixed_in(name) ? EPERM : 0;
}

int posix_plan_file_ops::create_refusal(const std::string& name) {
  // The kernel's own judgement of a create, by the IDs and capabilities the
  // create goes by (AT_EACCESS), without making anything. Called directly: where
  // the kernel lacks faccessat2, glibc would judge by the permission bits alone
  // and miss an ACL that lets this user in; then nothing is certain.
  const std::string dir = directory_of(name);
  if (::syscall(SYS_faccessat2, AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return 0;
  const int error = errno;
  // EPERM is the answer for an immutable directory, but also what an older
  // container's seccomp filter gives for a system call it does not know.
  if (error == EPERM) return names_fixed_in(dir) ? EPERM : 0;
  return error == EACCES || error == EROFS ? error : 0;
}

int posix_plan_file_ops::create_temporary(const std::string& name, const existing& old, std::string& temporary) {
  // A first plan's is made as a plain create of the plan would make it, mode
  // 0666 through the umask and the directory's default ACL, and keeps exactly
  // that. A replacement's is this user's alone until take_over gives it the old
  // file's owner and permissions: a descriptor someone opened on it meanwhile
  // would keep the access a looser mode gave, past the old plan's own. Never
  // over a file that is there, whoever made it.
  const mode_t mode = old.keep ? 0600 : 0666;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string candidate = name + "." + unique_suffix();
    int fd = -1;
    int error = 0;
    {
      // No signal between the file's making and its name being noted.
      const signals_held held(every_signal());
      fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
      if (fd >= 0) {
        note_leftover(candidate.c_str());
      } else {
        error = errno;
      }
    }
    if (fd < 0 && error == EEXIST) continue;
    if (fd < 0) return error;
    temporary = candidate;
    fd_ = fd;
    regular_ = true;
    return 0;
  }
  return EEXIST;
}

int posix_plan_file_ops::take_over(const existing& old) {
  if (!old.keep) return 0;
  // The owner first: a change of owner may clear permission bits and
  // capabilities. Then the ACL, and after it the bits themselves: on a file
  // with an ACL they set its mask, which the old file's own bits match, and
  // they carry the set-ID and sticky bits an ACL has no place for. The other
  // attributes last.
  if (::fchown(fd_, old.keep->owner, old.keep->group) != 0) return errno;
  if (const int error = give_access_acl(fd_, old.keep->extended); error != 0) return error;
  if (::fchmod(fd_, static_cast<mode_t>(old.keep->permissions)) != 0) return errno;
  return give_other_attributes(fd_, old.keep->extended);
}

int posix_plan_file_ops::open_in_place(const std::string& name, std::optional<std::uint64_t>& length) {
  // O_CREAT whether or not the plan is there, as the create-or-truncate opened
  // it, so the kernel weighs it as that open: in a shared sticky directory
  // fs.protected_regular refuses it over another user's file. Never O_TRUNC:
  // nothing is cut before the new text is on its way. An ordinary file, or
  // none yet, is opened for reading too, so its old bytes can be kept; where
  // that is refused (a file this user may write but not read), the open for
  // writing alone answers, as the create's did. A FIFO or a device is never
  // opened for reading: a FIFO so opened has a reader at once, and the write
  // would fill it for nobody.
  struct stat found {};
  const bool may_read = ::stat(name.c_str(), &found) == 0 ? S_ISREG(found.st_mode) : errno == ENOENT;
  int fd = may_read ? open_without_waiting(name, (in_place_open_flags & ~O_ACCMODE) | O_RDWR, 0666) : -1;
  readable_ = fd >= 0;
  if (fd < 0) fd = open_without_waiting(name, in_place_open_flags, 0666);
  if (fd < 0) return errno;
  // What it is decides whether there is a length to keep and cut; not
  // knowing must not pass for "not a regular file".
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (readable_ && !S_ISREG(info.st_mode)) {
    // Something else took the name between the look and the open.
    ::close(fd);
    readable_ = false;
    fd = open_without_waiting(name, in_place_open_flags, 0666);
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      return error;
    }
  }
  regular_ = S_ISREG(info.st_mode);
  length = regular_ ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(info.st_size)) : std::nullopt;
  in_place_name_ = name;
  in_place_device_ = info.st_dev;
  in_place_inode_ = info.st_ino;
  fd_ = fd;
  return 0;
}

int posix_plan_file_ops::reopen_in_place() {
  const int fd = open_without_waiting(in_place_name_, O_WRONLY);
  if (fd < 0) return errno;
  // Only the very file: another one under the name now is not the one to put
  // back.
  struct stat info {};
  const int error = ::fstat(fd, &info) != 0                                                  ? errno
                    : info.st_dev != in_place_device_ || info.st_ino != in_place_inode_ ? ESTALE
                                                                                          : 0;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

int posix_plan_file_ops::read(std::size_t size, std::string& bytes) {
  if (!readable_) return EBADF;
  bytes.assign(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t count = ::pread(fd_, bytes.data() + got, size - got, static_cast<off_t>(got));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    // Shorter than it was a moment ago: somebody else is at it.
    if (count == 0) return EIO;
    got += static_cast<std::size_t>(count);
  }
  return 0;
}

int posix_plan_file_ops::reserve(std::size_t size) {
  if (!regular_ || size == 0) return 0;
  // Reserving keeps the length, so the size limit is not met here; the write
  // would meet it partway over the old plan, so it is checked first.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    return EFBIG;
  }
  // fallocate itself, keeping the length: the old plan reads the same until the
  // text goes over it. (glibc's posix_fallocate grows the file, and where the
  // file system cannot reserve it writes bytes into the file instead, which
  // needs read access and fails with EBADF here.)
  int result = 0;
  do {
    result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return error_of(result);
}

int posix_plan_file_ops::write(std::string_view text, std::uint64_t at) {
  signal_as_error size_limit(SIGXFSZ);
  const int error = regular_ ? write_all_at(fd_, text, at) : write_all(fd_, text);
  if (error == EFBIG) size_limit.raised();
  return error;
}

int posix_plan_file_ops::truncate(std::size_t size) {
  if (!regular_) return 0;
  int result = 0;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return error_of(result);
}

int posix_plan_file_ops::sync() {
  // A file that cannot be synced (EINVAL: the system offers no way) has nothing
  // more to put on disk.
  if (::fsync(fd_) != 0 && errno != EINVAL) return errno;
  return 0;
}

void posix_plan_file_ops::hold_signals() {
  // A FIFO or a device has no cut to wait for, and may take its time with the
  // text: the user must be able to end the program there.
  if (!regular_ || holding_) return;
  holding_.emplace(every_signal());
}

void posix_plan_file_ops::release_signals() { holding_.reset(); }

int posix_plan_file_ops::close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

int posix_plan_file_ops::rename(const std::string& from, const std::string& to) {
  // Renamed and forgotten as one: the name must not be removed once it is the plan.
  const signals_held held(every_signal());
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  forget_leftover();
  return 0;
}

int posix_plan_file_ops::remove(const std::string& name) noexcept {
  const signals_held held(every_signal());
  const int error = ::unlink(name.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  // One that stays is named in the stop's report; from then on it is the
  // user's, not the signal handler's.
  forget_leftover();
  return error;
}

void posix_plan_file_ops::sync_directory(const std::string& name) noexcept {
  const int fd = ::open(directory_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string posix_plan_file_ops::describe(int error) const { return std::strerror(error); }

// rename(2) moves the name in one step or not at all, and every other step
// of a replace touches only the temporary file: whatever failed, the old plan
// stands as it was.
bool posix_plan_file_ops::may_write_in_place_after(step, int) const { return true; }

bool posix_plan_file_ops::cannot_reserve(int error) const {
  return error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

bool posix_plan_file_ops::try_again_after(int error, unsigned tries) {
  // A device or the system failing for the moment, or room that a step just
  // gave back; not a call that can never pass. No wait: nothing here is
  // another program's to let go.
  constexpr unsigned most_tries = 3;
  const bool passing = error == EINTR || error == EAGAIN || error == EIO || error == ENOSPC || error == EDQUOT ||
                       error == ENOMEM || error == EBUSY || error == ETIMEDOUT;
  return passing && tries < most_tries;
}

void posix_write_file(const std::string& name, std::string_view text) {
  posix_plan_file_ops ops;
  write_plan_file(ops, name, text);
}

void posix_check_file(const std::string& name) {
  posix_plan_file_ops ops;
  check_plan_file(ops, name);
}

}  // namespace versewright
