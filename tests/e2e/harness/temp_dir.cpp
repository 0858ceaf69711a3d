/*
 * Makes a uniquely named directory under the system's temporary path, reads and writes files in it
 * as raw bytes, and removes the tree on destruction.
 */
#include "harness/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace e2e {

temp_dir::temp_dir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // mkdtemp fills in the six X's in place, so it needs a writable string, which then holds the
  // real name.
  std::string pattern = (base / "versewright-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // remove_all removes a symbolic link itself, never what it points at.
  std::filesystem::remove_all(path_, ignored);
}

std::string temp_dir::read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (path_ / name).string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void temp_dir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail only at this flush; the stream's state also still carries a failed
  // open or write.
  if (!out.flush()) throw std::runtime_error("cannot write " + (path_ / name).string());
}

bool temp_dir::exists(std::string_view name) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name, ignored));
}

}  // namespace e2e
