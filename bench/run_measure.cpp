// Runs a command in a fresh 80 x 25 pseudo-terminal, types each answer once its
// question is on the screen, and reports how the run ended and its peak resident
// memory (from wait4, so nothing has to be installed to measure it).
//
//   run_measure [--dir DIR] [--timeout SECONDS] [--answer PROMPT REPLY]... -- COMMAND [ARG]...
//
// Each REPLY is typed, with Enter, after PROMPT has appeared in the output that
// followed the previous answer. Prints "exit_status N" (or "signal N"),
// "peak_rss_kib N" and "elapsed_s X"; exits 0 when the command exited 0.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct options {
  std::string dir = ".";
  double timeout_s = 60;
  std::vector<std::pair<std::string, std::string>> answers;
  std::vector<char*> command;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: run_measure [--dir DIR] [--timeout SECONDS] [--answer PROMPT REPLY]... -- "
               "COMMAND [ARG]...\n");
  std::exit(2);
}

options parse(int argc, char** argv) {
  options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else if (arg == "--timeout" && i + 1 < argc) {
      o.timeout_s = std::atof(argv[++i]);
    } else if (arg == "--answer" && i + 2 < argc) {
      o.answers.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else {
      usage();
    }
  }
  for (; i < argc; ++i) o.command.push_back(argv[i]);
  if (o.command.empty()) usage();
  o.command.push_back(nullptr);
  return o;
}

// The command's file, found on PATH the way a shell would, so the child only has
// to call execv: nothing between fork and exec may allocate.
std::string resolve_command(const char* name) {
  if (std::strchr(name, '/') != nullptr) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate.push_back('/');
    candidate.append(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return name;
    dirs.remove_prefix(colon + 1);
  }
}

// A fixed message from the child, with nothing but write(2).
[[noreturn]] void child_fails(const char* message, int status) {
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, std::strlen(message));
  _exit(status);
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  options o = parse(argc, argv);

  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const std::string program = resolve_command(o.command[0]);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return 2;
  }
  if (child == 0) {
    if (::chdir(o.dir.c_str()) != 0) child_fails("run_measure: cannot change to the run's directory\n", 126);
    ::execv(program.c_str(), o.command.data());
    child_fails("run_measure: cannot start the command\n", 127);
  }

  // Everything the command writes since the last answer; the next prompt is
  // looked for here, so an answer is never typed before its question.
  std::string screen;
  std::size_t next_answer = 0;
  bool timed_out = false;
  for (;;) {
    if (next_answer < o.answers.size() && screen.find(o.answers[next_answer].first) != std::string::npos) {
      write_all(master, o.answers[next_answer].second + "\r");
      screen.clear();
      ++next_answer;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (elapsed > o.timeout_s) {
      timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    struct pollfd p {master, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the terminal's last user has gone
    screen.append(buffer, static_cast<std::size_t>(n));
    // Keep only a tail long enough for any prompt; the program writes about 30 KB.
    if (screen.size() > 65536) screen.erase(0, screen.size() - 4096);
  }

  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return 2;
    }
  }
  ::close(master);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (timed_out) std::printf("timed_out after %.1f s\n", o.timeout_s);
  if (next_answer < o.answers.size()) {
    std::printf("unanswered_prompt %s\n", o.answers[next_answer].first.c_str());
  }
  if (WIFEXITED(status)) {
    std::printf("exit_status %d\n", WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    std::printf("signal %d\n", WTERMSIG(status));
  }
  std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);  // Linux reports kilobytes
  std::printf("elapsed_s %.2f\n", elapsed);
  return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
