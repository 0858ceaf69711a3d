#include "harness/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace e2e {

namespace {

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// ==== Launching ====
// After fork the child may make only async-signal-safe calls: another thread of
// the test runner could hold the allocator's lock at the moment of the fork. So
// every string, path, argument vector and environment the child needs is built
// beforehand, and the child only reads them.

// On any failure the child dies with a status no test expects from the program.
constexpr int launch_failed = 127;

// What the child does, as C strings and numbers made before the fork.
struct launch_plan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* root;  // nullptr: the machine's own
  const char* working_dir;
  bool detached;  // no terminal: a new session, the standard streams on /dev/null
  input_source input;
  const char* input_file;  // input_source::file
  int input_pipe_read;     // input_source::pipe
  const char* stdout_file;  // nullptr: leave it on the terminal
  const char* stderr_file;  // nullptr: leave it on the terminal
  bool ignore_sighup;
  const int* ignored_signals;  // more signals the program inherits as ignored
  std::size_t ignored_count;
  const int* blocked_signals;  // and as blocked
  std::size_t blocked_count;
  const std::pair<int, rlim_t>* limits;  // resource limits set before exec
  std::size_t limit_count;
  bool nonblocking_input;  // standard input starts with O_NONBLOCK set
  bool as_user;               // drop to user_id and group_id before exec
  uid_t user_id;
  gid_t group_id;
};

// The storage the plan points into; it outlives the fork.
class launch_storage {
 public:
  launch_storage(const std::string& program, const launch_options& options)
      : program_(options.run_through.empty() ? program : options.run_through.front()),
        root_(options.root.string()),
        working_dir_(options.working_dir.string()),
        input_file_(options.input_file.string()),
        stdout_file_(options.stdout_file.string()),
        stderr_file_(options.stderr_file.string()) {
    // The parent's environment with the terminal type the tests' emulator
    // understands and the run's own variables in place of any of those names.
    const auto overridden = [&options](const char* entry) {
      if (std::strncmp(entry, "TERM=", 5) == 0) return true;
      for (const auto& [name, value] : options.environment) {
        if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') return true;
      }
      return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!overridden(*entry)) environment_.emplace_back(*entry);
    }
    environment_.emplace_back("TERM=xterm");
    for (const auto& [name, value] : options.environment) environment_.push_back(name + "=" + value);
    for (std::string& entry : environment_) envp_.push_back(entry.data());
    envp_.push_back(nullptr);
    // `run_through... program arguments...`
    words_ = options.run_through;
    words_.push_back(program);
    words_.insert(words_.end(), options.arguments.begin(), options.arguments.end());
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }

  launch_plan plan(const launch_options& options, bool detached, int input_pipe_read) {
    return {program_.c_str(),
            argv_.data(),
            envp_.data(),
            root_.empty() ? nullptr : root_.c_str(),
            working_dir_.c_str(),
            detached,
            options.input,
            input_file_.c_str(),
            input_pipe_read,
            stdout_file_.empty() ? nullptr : stdout_file_.c_str(),
            stderr_file_.empty() ? nullptr : stderr_file_.c_str(),
            options.ignore_sighup,
            options.ignored_signals.data(),
            options.ignored_signals.size(),
            options.blocked_signals.data(),
            options.blocked_signals.size(),
            options.limits.data(),
            options.limits.size(),
            options.nonblocking_input && !detached,
            options.user.has_value(),
            options.user ? options.user->first : 0,
            options.user ? options.user->second : 0};
  }

 private:
  std::string program_;
  std::string root_;
  std::string working_dir_;
  std::string input_file_;
  std::string stdout_file_;
  std::string stderr_file_;
  std::vector<std::string> arguments_;
  std::vector<std::string> words_;
  std::vector<std::string> environment_;
  std::vector<char*> envp_;
  std::vector<char*> argv_;
};

void redirect(int fd, const char* path, int flags) noexcept {
  const int opened = ::open(path, flags | O_CLOEXEC, 0644);
  if (opened < 0) ::_exit(launch_failed);
  if (opened == fd) {
    // It took the free slot itself: only the close-on-exec flag has to go.
    if (::fcntl(fd, F_SETFD, 0) < 0) ::_exit(launch_failed);
    return;
  }
  if (::dup2(opened, fd) < 0) ::_exit(launch_failed);
  ::close(opened);
}

void set_disposition(int signal_number, void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (::sigaction(signal_number, &action, nullptr) != 0) ::_exit(launch_failed);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(const launch_plan& plan) noexcept {
  if (plan.detached) {
    // A new session has no controlling terminal, so /dev/tty cannot be opened.
    if (::setsid() < 0) ::_exit(launch_failed);
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
    redirect(STDERR_FILENO, "/dev/null", O_WRONLY);
  }
  if (plan.root != nullptr && ::chroot(plan.root) != 0) ::_exit(launch_failed);
  if (::chdir(plan.working_dir) != 0) ::_exit(launch_failed);
  switch (plan.input) {
    case input_source::terminal:
      break;
    case input_source::file:
      redirect(STDIN_FILENO, plan.input_file, O_RDONLY);
      break;
    case input_source::pipe:
      if (::dup2(plan.input_pipe_read, STDIN_FILENO) < 0) ::_exit(launch_failed);
      ::close(plan.input_pipe_read);
      break;
    case input_source::closed:
      ::close(STDIN_FILENO);
      break;
  }
  if (plan.stdout_file != nullptr) redirect(STDOUT_FILENO, plan.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
  if (plan.stderr_file != nullptr) redirect(STDERR_FILENO, plan.stderr_file, O_WRONLY | O_CREAT | O_TRUNC);
  // The test runner's own signal dispositions must not leak into the program.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) set_disposition(signal_number, SIG_DFL);
  if (plan.ignore_sighup) set_disposition(SIGHUP, SIG_IGN);
  for (std::size_t i = 0; i < plan.ignored_count; ++i) set_disposition(plan.ignored_signals[i], SIG_IGN);
  for (std::size_t i = 0; i < plan.limit_count; ++i) {
    const rlimit limit{plan.limits[i].second, plan.limits[i].second};
    if (::setrlimit(static_cast<__rlimit_resource_t>(plan.limits[i].first), &limit) != 0) ::_exit(launch_failed);
  }
  if (plan.nonblocking_input) {
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) ::_exit(launch_failed);
  }
  if (plan.as_user) {
    // The group first: once the user is not root, it could not be changed.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(plan.group_id, plan.group_id, plan.group_id) != 0 ||
        ::setresuid(plan.user_id, plan.user_id, plan.user_id) != 0) {
      ::_exit(launch_failed);
    }
  }
  sigset_t mask;
  sigemptyset(&mask);
  for (std::size_t i = 0; i < plan.blocked_count; ++i) sigaddset(&mask, plan.blocked_signals[i]);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  ::_exit(launch_failed);
}

// The copies program_for_everyone made, removed with the test program.
class shared_copies {
 public:
  ~shared_copies() {
    std::error_code ignored;
    for (const auto& [program, copy] : copies_) std::filesystem::remove_all(std::filesystem::path(copy).parent_path(), ignored);
  }
  const std::string& of(const std::string& program) {
    const auto found = copies_.find(program);
    if (found != copies_.end()) return found->second;
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "versewright-e2e-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp for the program's copy");
    const fs::path dir = pattern;
    const fs::path copy = dir / fs::path(program).filename();
    fs::copy_file(program, copy);
    constexpr fs::perms everyone_runs = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir, everyone_runs);
    fs::permissions(copy, everyone_runs);
    return copies_.emplace(program, copy.string()).first->second;
  }

 private:
  std::map<std::string, std::string> copies_;
};

}  // namespace

const std::string& program_for_everyone(const std::string& program) {
  static shared_copies copies;
  return copies.of(program);
}

char process_state(pid_t pid) {
  // Read with read(2): a process reaped between the open and the read fails it
  // with ESRCH, which a filebuf would throw from inside an iterator.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '?';
  std::string line;
  char chunk[512];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) line.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0) return '?';
  // The name in parentheses may hold anything; the state follows its end.
  const std::size_t name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

std::string exit_status::describe() const {
  if (exited) return "exit status " + std::to_string(code);
  if (signaled) return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "still running";
}

child_process::child_process(const std::string& program, const launch_options& options) {
  int pipe_fds[2] = {-1, -1};
  if (options.input == input_source::pipe && ::pipe2(pipe_fds, O_CLOEXEC) != 0) throw_errno("pipe2");

  launch_storage storage(options.user ? program_for_everyone(program) : program, options);
  const launch_plan plan = storage.plan(options, !options.with_terminal, pipe_fds[0]);
  if (options.with_terminal) {
    winsize size{};
    size.ws_row = options.reported_size ? options.reported_size->first : options.rows;
    size.ws_col = options.reported_size ? options.reported_size->second : options.cols;
    pid_ = ::forkpty(&master_fd_, nullptr, nullptr, &size);
    if (pid_ < 0) throw_errno("forkpty");
  } else {
    pid_ = ::fork();
    if (pid_ < 0) throw_errno("fork");
  }
  if (pid_ == 0) exec_child(plan);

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

void child_process::resize_terminal(unsigned short rows, unsigned short cols) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  if (master_fd_ < 0 || ::ioctl(master_fd_, TIOCSWINSZ, &size) != 0) throw_errno("TIOCSWINSZ on the terminal");
}

void child_process::pause_output(bool paused) {
  char slave[128];
  if (master_fd_ < 0 || ::ptsname_r(master_fd_, slave, sizeof slave) != 0) throw_errno("ptsname of the terminal");
  const int fd = ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw_errno("open the terminal's slave side");
  // The flow state is the terminal's own: it stays after this descriptor closes.
  const int result = ::tcflow(fd, paused ? TCOOFF : TCOON);
  const int error = errno;
  ::close(fd);
  if (result != 0) throw std::system_error(error, std::generic_category(), "tcflow on the terminal");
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
