#include "harness/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace e2e {

namespace {

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Between fork and exec only async-signal-safe calls; on any failure the child
// dies with a status no test expects from the program.
constexpr int launch_failed = 127;

void redirect(int fd, const std::filesystem::path& path, int flags) {
  const int opened = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (opened < 0 || ::dup2(opened, fd) < 0) ::_exit(launch_failed);
  ::close(opened);
}

[[noreturn]] void exec_child(const std::vector<char*>& argv, const launch_options& options, int input_pipe_read) {
  if (::chdir(options.working_dir.c_str()) != 0) ::_exit(launch_failed);
  switch (options.input) {
    case input_source::terminal:
      break;
    case input_source::file:
      redirect(STDIN_FILENO, options.input_file, O_RDONLY);
      break;
    case input_source::pipe:
      if (::dup2(input_pipe_read, STDIN_FILENO) < 0) ::_exit(launch_failed);
      ::close(input_pipe_read);
      break;
    case input_source::closed:
      ::close(STDIN_FILENO);
      break;
  }
  if (!options.stdout_file.empty()) redirect(STDOUT_FILENO, options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
  if (!options.stderr_file.empty()) redirect(STDERR_FILENO, options.stderr_file, O_WRONLY | O_CREAT | O_TRUNC);
  // The test runner's own signal dispositions must not leak into the program.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, SIG_DFL);
  if (options.ignore_sighup) std::signal(SIGHUP, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  ::setenv("TERM", "xterm", 1);
  for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
  ::execv(argv[0], argv.data());
  ::_exit(launch_failed);
}

// The command line, made before fork so the child only has to pass it on.
std::vector<char*> command_line(const std::string& program, const launch_options& options) {
  std::vector<char*> argv;
  for (const std::string& word : options.run_through) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::string exit_status::describe() const {
  if (exited) return "exit status " + std::to_string(code);
  if (signaled) return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "still running";
}

child_process::child_process(const std::string& program, const launch_options& options) {
  const std::vector<char*> argv = command_line(program, options);
  int pipe_fds[2] = {-1, -1};
  if (options.input == input_source::pipe && ::pipe2(pipe_fds, O_CLOEXEC) != 0) throw_errno("pipe2");

  if (options.with_terminal) {
    winsize size{};
    size.ws_row = options.reported_size ? options.reported_size->first : options.rows;
    size.ws_col = options.reported_size ? options.reported_size->second : options.cols;
    pid_ = ::forkpty(&master_fd_, nullptr, nullptr, &size);
    if (pid_ < 0) throw_errno("forkpty");
    if (pid_ == 0) exec_child(argv, options, pipe_fds[0]);
  } else {
    pid_ = ::fork();
    if (pid_ < 0) throw_errno("fork");
    if (pid_ == 0) {
      // A new session has no controlling terminal, so /dev/tty cannot be opened.
      if (::setsid() < 0) ::_exit(launch_failed);
      redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
      redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
      redirect(STDERR_FILENO, "/dev/null", O_WRONLY);
      exec_child(argv, options, pipe_fds[0]);
    }
  }
  if (master_fd_ >= 0) ::fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
  if (pipe_fds[0] >= 0) {
    ::close(pipe_fds[0]);
    input_pipe_fd_ = pipe_fds[1];
  }
  pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

child_process::~child_process() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
  }
  for (int fd : {master_fd_, pid_fd_, input_pipe_fd_}) {
    if (fd >= 0) ::close(fd);
  }
}

void child_process::close_terminal() {
  if (master_fd_ >= 0) ::close(master_fd_);
  master_fd_ = -1;
}

void child_process::send_signal(int signal_number) const {
  if (!status_) ::kill(pid_, signal_number);
}

void child_process::write_input(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(input_pipe_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno("write to the program's input pipe");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void child_process::close_input() {
  if (input_pipe_fd_ >= 0) ::close(input_pipe_fd_);
  input_pipe_fd_ = -1;
}

bool child_process::try_reap() {
  int raw = 0;
  rusage usage{};
  const pid_t got = ::wait4(pid_, &raw, WNOHANG, &usage);
  if (got != pid_) return false;
  exit_status status;
  status.exited = WIFEXITED(raw);
  status.code = status.exited ? WEXITSTATUS(raw) : -1;
  status.signaled = WIFSIGNALED(raw);
  status.signal = status.signaled ? WTERMSIG(raw) : 0;
  status.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  status_ = status;
  return true;
}

std::optional<exit_status> child_process::wait_exit(clock::time_point deadline) {
  while (!status_ && !try_reap()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    if (pid_fd_ >= 0) {
      pollfd watch{pid_fd_, POLLIN, 0};
      ::poll(&watch, 1, static_cast<int>(left));
    } else {
      // Without pidfd (old kernels) look again every few milliseconds until the deadline.
      ::poll(nullptr, 0, left < 5 ? static_cast<int>(left) : 5);
    }
  }
  return status_;
}

}  // namespace e2e
