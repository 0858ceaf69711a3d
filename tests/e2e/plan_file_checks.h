#pragma once
// What the plan file tests look at once a run is over: the names a directory
// holds, a file's bytes against the plan expected, a file's status.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "harness/vt_screen.h"

namespace e2e {

inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
inline std::vector<std::string> names_in(const temp_dir& dir) { return names_in(dir.path()); }

// Equal bytes, or where they part and how long each is (a plan is 13 KB: a
// printout of both says less).
inline ::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(parted.first - actual.begin());
  return ::testing::AssertionFailure() << "the file holds " << actual.size() << " bytes, " << expected.size()
                                       << " expected; they part at byte " << at << ": \""
                                       << actual.substr(at, 40) << "\" instead of \"" << expected.substr(at, 40)
                                       << "\"";
}

inline std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The report `text` on the screen, from the start of a row, wrapped at the
// right edge onto the rows below it as the terminal wraps it.
inline ::testing::AssertionResult shows_report(const vt_screen& screen, const std::string& text) {
  const auto cols = static_cast<std::size_t>(screen.cols());
  const int full_rows = text.empty() ? 0 : static_cast<int>((text.size() - 1) / cols);
  for (int row = 0; row + full_rows < screen.rows(); ++row) {
    std::string shown;
    for (int full = 0; full < full_rows; ++full) shown += screen.cells(row + full, 0, screen.cols());
    shown += screen.line(row + full_rows);
    if (shown == text) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no report \"" << text << "\" on the screen:\n" << screen.dump();
}

inline struct stat status_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) ADD_FAILURE() << "cannot stat " << path;
  return info;
}

}  // namespace e2e
