#include "console/plan_file/posix/extended_attributes.h"

#include <cerrno>
#include <sys/xattr.h>
#include <unistd.h>

namespace versewright {

namespace {

bool unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The names llistxattr gives, or nullopt when it fails. The list may grow
// between asking its size and reading it: then it is asked again.
std::optional<std::vector<std::string>> attribute_names(const std::string& name) {
  for (int tries = 0; tries < 8; ++tries) {
    const ssize_t size = ::llistxattr(name.c_str(), nullptr, 0);
    if (size < 0) {
      if (unsupported(errno)) return std::vector<std::string>{};
      return std::nullopt;
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : ::llistxattr(name.c_str(), list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', at);
      if (end == std::string::npos) break;
      names.emplace_back(list, at, end - at);
      at = end + 1;
    }
    return names;
  }
  return std::nullopt;
}

// Reads one attribute's value: 0, ENODATA when it went away meanwhile, or the
// error that kept it from being read.
int attribute_value(const std::string& name, const std::string& attribute, std::string& value) {
  for (int tries = 0; tries < 8; ++tries) {
    const ssize_t size = ::lgetxattr(name.c_str(), attribute.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : ::lgetxattr(name.c_str(), attribute.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return errno;
    value.resize(static_cast<std::size_t>(got));
    return 0;
  }
  return ERANGE;
}

}  // namespace

std::optional<named_attributes> read_attributes(const std::string& name) {
  const std::optional<std::vector<std::string>> names = attribute_names(name);
  if (!names) return std::nullopt;
  named_attributes kept;
  for (const std::string& attribute : *names) {
    const bool carried = attribute == access_acl_name || starts_with(attribute, "user.") ||
                         starts_with(attribute, "trusted.") || starts_with(attribute, "security.");
    if (!carried) return std::nullopt;
    std::string value;
    const int error = attribute_value(name, attribute, value);
    if (error == ENODATA) continue;
    if (error != 0) return std::nullopt;
    kept.emplace_back(attribute, std::move(value));
  }
  return kept;
}

int give_access_acl(int fd, const named_attributes& wanted) {
  for (const auto& [attribute, value] : wanted) {
    if (attribute != access_acl_name) continue;
    return ::fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
  }
  // None on the old file: none on the new one either, whatever the directory's
  // default ACL gave it (its permission bits alone would leave the inherited
  // entries in force).
  if (::fremovexattr(fd, access_acl_name) != 0 && errno != ENODATA && !unsupported(errno)) return errno;
  return 0;
}

namespace {

// Whether the open file `fd` has `attribute` with `value` already (a label the
// system gave the new file by its policy, as it gave the old one).
bool has_already(int fd, const std::string& attribute, const std::string& value) {
  std::string now(value.size() + 1, '\0');
  const ssize_t got = ::fgetxattr(fd, attribute.c_str(), now.data(), now.size());
  return got >= 0 && static_cast<std::size_t>(got) == value.size() && now.compare(0, value.size(), value) == 0;
}

}  // namespace

int give_other_attributes(int fd, const named_attributes& wanted) {
  for (const auto& [attribute, value] : wanted) {
    if (attribute == access_acl_name) continue;
    if (starts_with(attribute, "security.") && has_already(fd, attribute, value)) continue;
    if (::fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

}  // namespace versewright
