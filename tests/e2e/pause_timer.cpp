// Times the program's dot pauses as its terminal sees them.
//
//   pause_timer [--runs N] [--through WRAPPER] [program]
//
// Each run starts the program in a pseudo-terminal in a fresh directory that
// holds an earlier plan file, so one run shows all three pauses: the title's
// 80 ticks, the warning's 170 and the closing 40. A pause lasts from the arrival
// of its first hide-cursor (written before the first 75 ms wait) to the arrival
// of the show-cursor written after its last wait. Prints actual, nominal and
// actual / nominal for each; exits 1 if any ratio misses 1.000 +- 0.001.
//
// --through runs the program through WRAPPER (scripts/wine_run.sh for the
// Windows program). Its pauses are then read as Wine draws them: one hide, the
// dots, the show, so each pause is known by its dots rather than its hides.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "harness/pauses.h"
#include "harness/session.h"
#include "harness/temp_dir.h"

namespace {

constexpr double tick_seconds = 0.075;
constexpr double tolerance = 0.001;
constexpr std::size_t expected_ticks[] = {80, 170, 40};
constexpr std::size_t expected_dots[] = {70, 160, 30};  // the last ten ticks show none

// One whole run; false when the run itself went wrong.
bool time_one_run(const std::string& program, const std::string& wrapper, int run_number, double& worst) {
  e2e::temp_dir dir;
  dir.write("Reading_Schedule.txt", "an earlier plan\r\n");
  e2e::launch_options options;
  options.working_dir = dir.path();
  if (!wrapper.empty()) options.run_through = {wrapper};
  e2e::session run(options, program);
  const bool through_wine = !wrapper.empty();
  // Under Wine, typing waits until its console has the terminal (see windows_e2e_test.cpp).
  if ((through_wine && !run.wait_for_raw_terminal()) || !run.answer_prompt(1, "1") ||
      !run.answer_prompt(2, "1200")) {
    std::fprintf(stderr, "run %d: the program never asked its questions\n%s", run_number, run.screen().dump().c_str());
    return false;
  }
  const e2e::exit_status status = run.finish();
  if (!status.exited_with(0)) {
    std::fprintf(stderr, "run %d: %s\n", run_number, status.describe().c_str());
    return false;
  }
  const auto pauses = through_wine ? e2e::find_console_pauses(run.log()) : e2e::find_pauses(run.log());
  if (pauses.size() != std::size(expected_ticks)) {
    std::fprintf(stderr, "run %d: %zu pauses seen, expected 3\n", run_number, pauses.size());
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    const auto& pause = pauses[i];
    const bool as_expected = through_wine ? pause.dots == expected_dots[i] : pause.ticks == expected_ticks[i];
    if (!as_expected || !pause.finished) {
      std::fprintf(stderr, "run %d: pause %zu has %zu ticks and %zu dots, expected %zu ticks\n", run_number, i + 1,
                   pause.ticks, pause.dots, expected_ticks[i]);
      ok = false;
      continue;
    }
    const double nominal = static_cast<double>(expected_ticks[i]) * tick_seconds;
    const double actual = pause.length.count();
    const double ratio = actual / nominal;
    worst = std::max(worst, std::fabs(ratio - 1.0));
    std::printf("run %d  %3zu ticks  actual %9.6f s  nominal %7.3f s  actual/nominal %.6f\n", run_number,
                expected_ticks[i], actual, nominal, ratio);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string program = e2e::program_path();
  std::string wrapper;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--through" && i + 1 < argc) {
      wrapper = argv[++i];
    } else {
      program = argv[i];
    }
  }
  try {
    double worst = 0;
    bool ok = true;
    for (int run = 1; run <= runs; ++run) ok = time_one_run(program, wrapper, run, worst) && ok;
    std::printf("largest |actual/nominal - 1| = %.6f (goal <= %.3f): %s\n", worst, tolerance,
                ok && worst <= tolerance ? "within goal" : "OUTSIDE GOAL");
    return ok && worst <= tolerance ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pause_timer: %s\n", error.what());
    return 2;
  }
}
