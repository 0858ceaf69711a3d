#pragma once
// What a replaced plan must take over from the old file beyond its owner and
// permission bits: every extended attribute a plain truncate of it would have
// kept.
//
// The access ACL (system.posix_acl_access) and the user's own attributes
// (user.*) are what a user may give a file; a replacement that lacked them would
// let other people in or keep them out where the old plan did not. The
// attributes only the administrator's tools set (trusted.*, which only a
// process with CAP_SYS_ADMIN sees) and the labels of the system's security
// modules (security.*) are carried too: a label the new file got by policy
// stays where it is the old one's, and one the temporary file may not be
// given (the user may not set it) fails the take-over, so the plan is written
// in place, keeping it. Any other system.* attribute (an NFSv4 or rich ACL) is
// one a copy could not be trusted to carry, so a file that has one is not
// replaced at all.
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

// The extended attributes of the file `name` (not following a link) that a
// replacement takes over, or nullopt when some cannot be read (a user attribute
// of a file this user may not read, a system attribute no copy could carry). A
// file system without extended attributes has none.
std::optional<named_attributes> read_attributes(const std::string& name);

// Gives the open file `fd` exactly `wanted`'s access ACL, or none if `wanted`
// has none (a new file may have got one from the directory's default ACL).
// Call it after the owner is set and before the permission bits are: those
// then become the old file's, mask included. 0, or the error of the call that
// failed.
int give_access_acl(int fd, const named_attributes& wanted);
// Gives the open file `fd` the rest of `wanted` (a security label it has
// already is left as it is), after the owner and the permission bits, since a
// change of owner clears a file's capabilities. 0, or the error of the call
// that failed.
int give_other_attributes(int fd, const named_attributes& wanted);

}  // namespace versewright
