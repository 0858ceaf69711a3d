#pragma once
// Extended attributes set and read back by tests (ACLs as acl_bytes.h writes
// them, user attributes), straight through the system calls.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace test_support {

// Sets an attribute, failing the test (never skipping it as root) where the
// file system keeps none.
inline ::testing::AssertionResult set_attribute(const std::string& name, const char* attribute,
                                                const std::string& value) {
  if (::setxattr(name.c_str(), attribute, value.data(), value.size(), 0) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cannot set " << attribute << " on " << name << ": " << std::strerror(errno);
}

// The attribute's value, or "(none)".
inline std::string attribute_of(const std::string& name, const char* attribute) {
  char value[4096];
  const ssize_t size = ::getxattr(name.c_str(), attribute, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

}  // namespace test_support
