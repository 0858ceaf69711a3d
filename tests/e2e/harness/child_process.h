#pragma once
// Starts the program the way a user's shell would: in its own session with a
// pseudo-terminal as its controlling terminal (or with no terminal at all), in a
// chosen working directory, with each standard stream on the terminal or elsewhere.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

enum class input_source { terminal, file, pipe, closed };

struct launch_options {
  std::filesystem::path working_dir;  // within `root`, where one is given
  // The program runs with this directory as its "/" (chroot, which needs
  // root); empty: the machine's own.
  std::filesystem::path root;
  unsigned short rows = 25;
  unsigned short cols = 80;
  // Size the terminal reports to the program; a real emulator can say 0 x 0.
  std::optional<std::pair<unsigned short, unsigned short>> reported_size;
  // false: no pseudo-terminal, no controlling terminal (like a daemon or cron job).
  bool with_terminal = true;
  input_source input = input_source::terminal;
  std::filesystem::path input_file;   // for input_source::file
  std::filesystem::path stdout_file;  // empty: the terminal
  std::filesystem::path stderr_file;  // empty: the terminal
  bool ignore_sighup = false;         // as under nohup
  // Arguments after the program's name (for a shell that runs the program).
  std::vector<std::string> arguments;
  // Standard input's file description left non-blocking, as some programs leave
  // it: the terminal's, which the screen shares, or the pipe's.
  bool nonblocking_input = false;
  // Signals the program inherits as ignored.
  std::vector<int> ignored_signals;
  // Signals the program inherits as blocked (its signal mask at exec).
  std::vector<int> blocked_signals;
  // Resource limits (RLIMIT_FSIZE, RLIMIT_CORE, ...) set before the program starts.
  std::vector<std::pair<int, rlim_t>> limits;
  // The user and group the program runs as, with no supplementary groups (a test
  // run by root trying the program as an ordinary user); empty: the test's own.
  // The program then runs from a copy that user can reach
  // (program_for_everyone).
  std::optional<std::pair<uid_t, gid_t>> user;
  // Runs the program through another one, as `run_through... program` (a Windows
  // program through Wine), with these variables added to its environment.
  std::vector<std::string> run_through;
  std::vector<std::pair<std::string, std::string>> environment;
  // The program draws on a terminal of its own inside this one (tmux), which
  // sends its own way of drawing the same screen.
  bool terminal_in_between = false;
};

struct exit_status {
  bool exited = false;
  int code = -1;
  bool signaled = false;
  int signal = 0;
  double cpu_seconds = 0;  // user + system time the program used

  bool exited_with(int value) const { return exited && code == value; }
  bool killed_by(int value) const { return signaled && signal == value; }
  std::string describe() const;
};

// A copy of `program` that every user may run, for runs as another user: the
// build tree may lie where only its owner can reach it (a home closed to
// others, a checkout under the 0700 directory mktemp -d makes). Made once per
// program, in a directory of its own under the system's temporary directory,
// and removed when the test program ends.
const std::string& program_for_everyone(const std::string& program);

// The state letter of /proc/PID/stat: 'S' asleep (waiting for input, say), 'T'
// stopped, 'Z' ended; '?' when there is no such process.
char process_state(pid_t pid);

class child_process {
 public:
  using clock = std::chrono::steady_clock;

  child_process(const std::string& program, const launch_options& options);
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  pid_t pid() const { return pid_; }
  // The pty master, or -1 when there is none or it was closed.
  int terminal_fd() const { return master_fd_; }
  // Hangs up the terminal, as when its window is closed.
  void close_terminal();
  // Gives the terminal a new size, as when its window is resized: the kernel
  // tells the terminal's foreground process group with SIGWINCH.
  void resize_terminal(unsigned short rows, unsigned short cols);
  // Stops or restarts the terminal's output, as Ctrl-S and Ctrl-Q do (tcflow on
  // its slave side): while it is stopped the program's writes to the terminal
  // take nothing, and a blocking one waits.
  void pause_output(bool paused);

  void send_signal(int signal_number) const;
  void write_input(std::string_view bytes);  // input_source::pipe only
  void close_input();

  // Reaps the program if it has ended; waits at most until `deadline`.
  std::optional<exit_status> wait_exit(clock::time_point deadline);
  const std::optional<exit_status>& status() const { return status_; }

 private:
  bool try_reap();

  pid_t pid_ = -1;
  int master_fd_ = -1;
  int pid_fd_ = -1;
  int input_pipe_fd_ = -1;
  std::optional<exit_status> status_;
};

}  // namespace e2e
