#pragma once
// A plan store for tests and fuzzing: the files live in memory, and a test
// says which of them cannot be opened and which step is to fail.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "console/plan_file/plan_store.h"

namespace versewright {

class scripted_plan_store : public plan_store {
 public:
  bool readable(const std::string& name) override;
  void check_writable(const std::string& name) override;
  // As on a real disk, a plan that fails to reach the file leaves the old one.
  void write(const std::string& name, std::string_view text) override;

  std::map<std::string, std::string> files;
  std::set<std::string> unreadable;      // names that exist but cannot be opened
  std::optional<int> refusal;            // errno the check before writing foresees, and a create meets
  std::optional<int> create_error;       // errno a create fails with, unforeseen
  std::optional<int> write_error;        // errno a write fails with
  std::size_t writes = 0;
  std::size_t checks = 0;
};

}  // namespace versewright
