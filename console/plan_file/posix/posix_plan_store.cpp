// The plan store on a POSIX file system, over the operations of file_ops.h.

#include <memory>

#include "console/exit_cleanups.h"
#include "console/plan_file/posix/file_ops.h"
#include "console/plan_file/posix/leftover_file.h"
#include "console/plan_file/system_plan_store.h"

namespace versewright {

namespace {

class posix_plan_store final : public plan_store {
 public:
  bool readable(const std::string& name) override { return posix_file_readable(name); }
  void check_writable(const std::string& name) override { posix_check_file(name); }
  void write(const std::string& name, std::string_view text) override { posix_write_file(name, text); }
};

}  // namespace

std::unique_ptr<plan_store> open_system_plan_store() {
  register_exit_cleanup([](exit_deadline) noexcept { remove_leftover(); });
  return std::make_unique<posix_plan_store>();
}

}  // namespace versewright
