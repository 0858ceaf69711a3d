#pragma once
// POSIX ACLs as the kernel keeps them in the extended attributes
// system.posix_acl_access and system.posix_acl_default, for tests that give a
// file or a directory an ACL without libacl: a version word (2), then one
// (tag, permissions, id) entry after another, all little-endian, in the order
// of their tags.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace test_support {

struct acl_entry {
  std::uint16_t tag;  // 1 owner, 2 named user, 4 owning group, 8 named group, 0x10 mask, 0x20 others
  std::uint16_t permissions;
  std::uint32_t id;
};
// The id of an entry whose tag names no one in particular.
inline constexpr std::uint32_t no_id = 0xffffffff;

inline std::string acl_bytes(std::initializer_list<acl_entry> entries) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);
  for (const acl_entry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

}  // namespace test_support
