#include "console/posix/file_ops.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "console/posix/io.h"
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

mode_t default_new_file_mode() {
  // umask can only be read by setting it; the program has a single thread.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
}

plan_file_ops::existing posix_plan_file_ops::look(const std::string& name) {
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) {
    // Only a name that is really absent counts as missing; a lookup that failed
    // for another reason leaves the old way of writing in place.
    return {errno == ENOENT ? kind::missing : kind::something_else, std::nullopt};
  }
  if (S_ISREG(info.st_mode) && info.st_nlink == 1) {
    return {kind::sole_regular, static_cast<unsigned>(info.st_mode & 07777)};
  }
  return {kind::something_else, std::nullopt};
}

int posix_plan_file_ops::create_temporary(const std::string& name, std::optional<unsigned> permissions,
                                          std::string& temporary) {
  std::string pattern = name + ".XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  temporary.assign(path.data());
  // mkostemp makes the file private; the plan gets the old file's bits, or what a
  // plain create would have given it.
  const mode_t mode = permissions ? static_cast<mode_t>(*permissions) : default_new_file_mode();
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  }
  fd_ = fd;
  return 0;
}

int posix_plan_file_ops::open_in_place(const std::string& name) {
  const int fd = open_without_waiting(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

int posix_plan_file_ops::write(std::string_view text) { return write_all(fd_, text); }

int posix_plan_file_ops::sync() {
  // A file that cannot be synced (EINVAL: the system offers no way) has nothing
  // more to put on disk.
  if (::fsync(fd_) != 0 && errno != EINVAL) return errno;
  return 0;
}

int posix_plan_file_ops::close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

int posix_plan_file_ops::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void posix_plan_file_ops::remove(const std::string& name) noexcept { ::unlink(name.c_str()); }

std::string posix_plan_file_ops::describe(int error) const { return std::strerror(error); }

bool posix_plan_file_ops::refuses_new_files(int error) const { return error == EACCES || error == EPERM; }

void posix_write_file(const std::string& name, std::string_view text) {
  posix_plan_file_ops ops;
  write_plan_file(ops, name, text);
}

}  // namespace versewright
