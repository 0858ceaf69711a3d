// The control handler's removal of the plan's leftover files while a step on
// them is still running on the main thread: Ctrl-C and Ctrl-Break wait for
// that step as long as the program's own tries may keep it (a replace may be
// waiting out another program's lock), a closed window only within its
// shorter bound, and a step that outlasts the bound keeps its files. The removal is for
// the process's end, after which no step may run again, so each case runs in a
// death test's child; the child runs its test again from the start, in a
// process of its own, and finds the parent's directory in the environment.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "console/exit_cleanups.h"
#include "console/plan_file/windows/leftover_file.h"

namespace versewright {
namespace {

namespace fs = std::filesystem;

const std::string old_plan = "an earlier plan\r\n";
const std::string new_plan(13603, 'p');

class leftover_removal : public testing::Test {
 protected:
  static constexpr const char* inherited_dir = "VERSEWRIGHT_LEFTOVER_TEST_DIR";

  void SetUp() override {
    char inherited[MAX_PATH] = {};
    in_child_ = ::GetEnvironmentVariableA(inherited_dir, inherited, MAX_PATH) > 0;
    if (in_child_) {
      dir_ = inherited;
      return;
    }
    dir_ = fs::temp_directory_path() / ("vw_leftover_" + std::to_string(::GetCurrentProcessId()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::SetEnvironmentVariableA(inherited_dir, dir_.string().c_str());
    put(plan(), old_plan);
    put(temporary(), new_plan);
  }
  void TearDown() override {
    if (in_child_) return;
    ::SetEnvironmentVariableA(inherited_dir, nullptr);
    fs::remove_all(dir_);
  }

  fs::path plan() const { return dir_ / "Reading_Schedule.txt"; }
  fs::path temporary() const { return dir_ / "Reading_Schedule.txt.1-0.tmp"; }
  static std::string contents(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

  fs::path dir_;
  bool in_child_ = false;
};

// A step on the temporary file, as the run takes one: noted, and once `held`
// is set, `work` done within it while the handler may already be waiting.
class step_in_progress {
 public:
  template <class Work>
  step_in_progress(const fs::path& temporary, Work work)
      : started_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, temporary, work] {
          leftover_step held;
          note_leftover(temporary.wstring());
          ::SetEvent(started_);
          work();
          done_ = true;
        }) {
    ::WaitForSingleObject(started_, INFINITE);
  }
  ~step_in_progress() {
    thread_.join();
    ::CloseHandle(started_);
  }
  step_in_progress(const step_in_progress&) = delete;
  step_in_progress& operator=(const step_in_progress&) = delete;

  bool done() const { return done_; }

 private:
  HANDLE started_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Longer than the program's own tries keep a step going, shorter than
// Ctrl-C's bound.
constexpr DWORD long_step_ms = 1500;
static_assert(long_step_ms < ctrl_c_step_bound_ms);

// The step puts the new plan in place and forgets the temporary file; a
// removal that went on before its end would take the file from under it and
// leave the old plan.
TEST_F(leftover_removal, ctrl_c_waits_for_the_step_in_progress_within_its_bound) {
  EXPECT_EXIT(
      {
        const fs::path from = temporary();
        const fs::path to = plan();
        step_in_progress rename(from, [from, to] {
          ::Sleep(long_step_ms);
          if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) forget_leftover(from.wstring());
        });
        const bool removed = remove_leftovers_for_exit(ctrl_c_step_bound_ms, true);
        ::ExitProcess(removed && rename.done() ? STATUS_CONTROL_C_EXIT : 2);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_EQ(contents(plan()), new_plan);
  EXPECT_FALSE(fs::exists(temporary()));
}

// A run goes from step to step, letting go of the lock and taking the next at
// once: a replace that gave up, the removal of its temporary file, the write in
// place. A handler that only tried the lock now and then would seldom meet it
// free, and the steps after the one in progress would go on (the old plan
// written over, the screen saying the file is complete). Once the handler has
// begun, no step starts: it meets the lock free within a pause, and removes
// the file.
TEST_F(leftover_removal, ctrl_c_stops_a_run_that_takes_each_next_step_at_once) {
  EXPECT_EXIT(
      {
        static std::atomic<unsigned> begun{0};
        const fs::path noted = temporary();
        std::thread run([noted] {
          for (;;) {
            leftover_step step;
            note_leftover(noted.wstring());
            ++begun;
            ::Sleep(1);
          }
        });
        // It never ends by itself: the process's end takes it.
        run.detach();
        while (begun < 50) ::Sleep(1);
        const ULONGLONG started = ::GetTickCount64();
        const bool removed = remove_leftovers_for_exit(ctrl_c_step_bound_ms, true);
        const ULONGLONG took = ::GetTickCount64() - started;
        const unsigned steps = begun;
        ::Sleep(200);
        const bool stopped = begun == steps;
        ::ExitProcess(removed && stopped && took < 2000 ? STATUS_CONTROL_C_EXIT : 2);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_FALSE(fs::exists(temporary())) << "the handler never had the lock";
  EXPECT_EQ(contents(plan()), old_plan);
}

// The system ends the process 5 s after a closed window, whatever the handler
// is doing: a step that outlasts the bound keeps its files as they are (it may
// be renaming one of them); one that ends within it has them removed.
TEST_F(leftover_removal, a_closed_window_waits_for_the_step_only_within_its_bound) {
  EXPECT_EXIT(
      {
        const HANDLE go_on = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool removed = true;
        {
          // Let go of in any case, so a removal that waits past its bound
          // fails here rather than hanging.
          step_in_progress held(temporary(), [go_on] { ::WaitForSingleObject(go_on, 5000); });
          removed = remove_leftovers_for_exit(200, false);
          ::SetEvent(go_on);
        }
        ::ExitProcess(removed ? 2 : STATUS_CONTROL_C_EXIT);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_EQ(contents(temporary()), new_plan) << "removed while its step was in progress";

  EXPECT_EXIT(
      {
        step_in_progress held(temporary(), [] { ::Sleep(100); });
        ::ExitProcess(remove_leftovers_for_exit(4000, false) && held.done() ? STATUS_CONTROL_C_EXIT : 2);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_FALSE(fs::exists(temporary())) << "left though its step ended within the bound";
  EXPECT_EQ(contents(plan()), old_plan);
}

}  // namespace
}  // namespace versewright
