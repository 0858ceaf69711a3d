#include "console/posix/file_ops.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/stop.h"

namespace versewright {

namespace {

void close_checked(int fd, const std::string& name) {
  // After a failed close the descriptor is gone either way; retrying could close
  // somebody else's.
  if (::close(fd) != 0) throw runtime_error_stop(exit_write_failed, "cannot close " + name, errno);
}

}  // namespace

bool posix_file_readable(const std::string& name) {
  // O_NONBLOCK keeps a FIFO of that name from stalling the start screen.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool is_directory = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  close_checked(fd, name);
  return !is_directory;
}

void posix_write_file(const std::string& name, std::string_view text) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    throw runtime_error_stop(error, "cannot create " + name, error);
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      throw runtime_error_stop(exit_write_failed, "cannot write " + name, error);
    }
    done += static_cast<std::size_t>(n);
  }
  close_checked(fd, name);
}

}  // namespace versewright
