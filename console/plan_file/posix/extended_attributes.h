#pragma once
// What a replaced plan must take over from the old file beyond its owner and
// permission bits.
//
// The access ACL (system.posix_acl_access) and the user's own attributes
// (user.*) are what a user may give a file; a replacement that lacked them would
// let other people in or keep them out where the old plan did not. Labels that
// the system's policy gives every new file (security.*) and attributes only the
// administrator's tools set (trusted.*) are left to the system. Any other
// system.* attribute (an NFSv4 or rich ACL) is one a copy could not be trusted
// to carry, so a file that has one is not replaced at all.
//
// The system calls are used directly, not libacl: an ACL is copied as the bytes
// the kernel hands out, never interpreted.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace versewright {

using named_attributes = std::vector<std::pair<std::string, std::string>>;

inline constexpr char access_acl_name[] = "system.posix_acl_access";

// The access ACL and user attributes of the file `name` (not following a link),
// or nullopt when some cannot be read (a user attribute of a file this user may
// not read, a system attribute no copy could carry). A file system without
// extended attributes has none.
std::optional<named_attributes> read_attributes(const std::string& name);

// Gives the open file `fd` exactly `wanted`: its access ACL, or none if
// `wanted` has none (a new file may have got one from the directory's default
// ACL), and its user attributes. Call it after the owner is set and before the
// permission bits are: those then become the old file's, mask included. 0, or
// the error of the call that failed.
int give_access_acl(int fd, const named_attributes& wanted);
int give_user_attributes(int fd, const named_attributes& wanted);

}  // namespace versewright
