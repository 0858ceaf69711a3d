#pragma once
// Everything the terminal received, byte for byte, with the moment each piece
// arrived. Screens tell what a user saw; this log tells when and in which escapes.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class byte_log {
 public:
  using clock = std::chrono::steady_clock;

  void append(std::string_view bytes, clock::time_point arrival);

  const std::string& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

  // When the read that delivered the byte at `offset` returned.
  clock::time_point arrival_of(std::size_t offset) const;

  // Where each read that delivered bytes ended: the moments a user could see
  // the screen between two writes.
  std::vector<std::size_t> read_ends() const;

  std::optional<std::size_t> find(std::string_view needle, std::size_t from = 0) const;
  std::size_t count(std::string_view needle) const;

 private:
  struct chunk {
    std::size_t offset;
    clock::time_point arrival;
  };
  std::string bytes_;
  std::vector<chunk> chunks_;
};

}  // namespace e2e
