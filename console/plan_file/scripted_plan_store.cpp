/*
 * Acts out a plan store in memory: the optional errors decide which call throws, and files change
 * only when none is set.
 */
#include "console/plan_file/scripted_plan_store.h"

#include "console/stop.h"

namespace versewright {

bool scripted_plan_store::readable(const std::string& name) {
  return files.contains(name) && !unreadable.contains(name);
}

void scripted_plan_store::check_writable(const std::string& name) {
  // Counted before the throw, so a refused check counts too; writes counts only completed ones.
  ++checks;
  if (refusal) throw runtime_error_stop(*refusal, "cannot create " + name, *refusal);
}

void scripted_plan_store::write(const std::string& name, std::string_view text) {
  if (refusal) throw runtime_error_stop(*refusal, "cannot create " + name, *refusal);
  if (create_error) throw runtime_error_stop(*create_error, "cannot create " + name, *create_error);
  // Throws before the assignment, so the old text stays.
  if (write_error) throw runtime_error_stop(exit_write_failed, "cannot write " + name, *write_error);
  files[name] = std::string(text);
  ++writes;
}

}  // namespace versewright
