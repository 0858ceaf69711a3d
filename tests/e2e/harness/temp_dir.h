#pragma once
// A fresh, empty working directory for one run, removed afterwards, so runs never
// see each other's plan files even when CTest starts many at once.

#include <filesystem>
#include <string>
#include <string_view>

namespace e2e {

class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Whole file as bytes; throws when it cannot be read.
  std::string read(std::string_view name) const;
  void write(std::string_view name, std::string_view bytes) const;
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace e2e
