// The plan store on Windows, over the Win32 operations of windows_file.h.

#include <memory>

#include "console/exit_cleanups.h"
#include "console/plan_file/system_plan_store.h"
#include "console/plan_file/windows/leftover_file.h"
#include "console/plan_file/windows/windows_file.h"

namespace versewright {

namespace {

class windows_plan_store final : public plan_store {
 public:
  bool readable(const std::string& name) override { return windows_file_readable(name); }
  void check_writable(const std::string& name) override { windows_check_file(name); }
  void write(const std::string& name, std::string_view text) override { windows_write_file(name, text); }
};

}  // namespace

std::unique_ptr<plan_store> open_system_plan_store() {
  // Registered before any step on the plan's files can start: once the control
  // handler has run this, no later step starts either.
  register_exit_cleanup(
      [](exit_deadline deadline) noexcept { remove_leftovers_for_exit(deadline.bound_ms, deadline.retry); });
  return std::make_unique<windows_plan_store>();
}

}  // namespace versewright
