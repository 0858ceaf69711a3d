#include "console/terminal/posix/terminfo.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace versewright {

namespace {

// The legacy format's magic number and the one with 32-bit numbers; the
// booleans come in the same place in both.
constexpr int legacy_magic = 0432;
constexpr int wide_magic = 01036;
// bce's place among the booleans, in term.h's order (bw am xsb xhp xenl eo gn
// hc km hs in da db mir msgr os eslok xt hz ul xon nxon mc5i chts nrrmc npc
// ndscr ccc bce).
constexpr std::size_t bce_index = 28;

int short_at(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}

// A whole file of at most `limit` bytes; empty when it cannot be read.
std::vector<unsigned char> read_entry(const std::string& path) {
  constexpr std::size_t limit = std::size_t{64} * 1024;
  std::vector<unsigned char> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  unsigned char chunk[4096];
  ssize_t got = 0;
  while (bytes.size() < limit && (got = ::read(fd, chunk, sizeof chunk)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  if (got < 0) bytes.clear();
  return bytes;
}

}  // namespace

std::optional<bool> erases_in_current_background(const std::vector<unsigned char>& entry) {
  constexpr std::size_t header = 12;
  if (entry.size() < header) return std::nullopt;
  const int magic = short_at(entry, 0);
  if (magic != legacy_magic && magic != wide_magic) return std::nullopt;
  const std::size_t names_size = static_cast<std::size_t>(short_at(entry, 2));
  const std::size_t bool_count = static_cast<std::size_t>(short_at(entry, 4));
  if (bool_count <= bce_index) return false;
  const std::size_t at = header + names_size + bce_index;
  if (at >= entry.size()) return std::nullopt;
  return entry[at] == 1;
}

std::vector<std::string> terminfo_directories(const char* terminfo, const char* home, const char* terminfo_dirs) {
  std::vector<std::string> directories;
  if (terminfo != nullptr && *terminfo != '\0') directories.emplace_back(terminfo);
  if (home != nullptr && *home != '\0') directories.push_back(std::string(home) + "/.terminfo");
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (terminfo_dirs != nullptr && *terminfo_dirs != '\0') {
    // Colon-separated; an empty member stands for the system's own.
    const std::string_view list(terminfo_dirs);
    std::size_t from = 0;
    for (;;) {
      const std::size_t colon = list.find(':', from);
      const std::string_view member = list.substr(from, colon == std::string_view::npos ? colon : colon - from);
      if (member.empty()) {
        directories.insert(directories.end(), system.begin(), system.end());
      } else {
        directories.emplace_back(member);
      }
      if (colon == std::string_view::npos) break;
      from = colon + 1;
    }
    return directories;
  }
  directories.insert(directories.end(), system.begin(), system.end());
  return directories;
}

std::optional<bool> erases_in_current_background(std::string_view term) {
  // A name that could climb out of the directories is no terminal's.
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") return std::nullopt;
  const std::string name(term);
  constexpr char digits[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(name[0]);
  const std::string hex{digits[first >> 4], digits[first & 0xf]};
  for (const std::string& directory :
       terminfo_directories(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"))) {
    // By the first letter, or (as on macOS) by its code in hexadecimal.
    for (const std::string& sub : {std::string(1, name[0]), std::string(hex)}) {
      std::string path = directory;
      path += '/';
      path += sub;
      path += '/';
      path += name;
      const std::vector<unsigned char> entry = read_entry(path);
      if (entry.empty()) continue;
      return erases_in_current_background(entry);
    }
  }
  return std::nullopt;
}

}  // namespace versewright
