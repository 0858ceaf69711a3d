#pragma once
// Reading and writing descriptors the way every part of the program needs it:
// an interrupted call is simply made again, and a descriptor someone left
// non-blocking is waited on with poll() instead of being taken for broken.

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace versewright {

// Writes all of `bytes`, in one write call when the descriptor takes it whole.
// Returns 0, or the error number of the write that failed (EIO when one wrote
// nothing). A broken pipe is reported as EPIPE and never ends the program by
// SIGPIPE: the signal is held back while writing and a SIGPIPE our own write
// raised is taken off again, while one sent from outside still arrives.
int write_all(int fd, std::string_view bytes) noexcept;

// One read of what `fd` has, at most `size` bytes: the count; 0 at the end of
// input, or after a read error, which leaves nothing more to read either; or
// `read_again` when a signal interrupted it or a non-blocking descriptor had
// nothing after all, so the caller waits again, after a look at what the
// signal meant.
inline constexpr ssize_t read_again = -1;
ssize_t read_once(int fd, void* buffer, std::size_t size) noexcept;

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or reports a hang-up
// or an error. An interrupting signal only makes it look again.
void wait_ready(int fd, short events) noexcept;

}  // namespace versewright
