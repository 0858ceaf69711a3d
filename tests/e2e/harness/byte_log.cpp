/*
 * Keeps all received bytes in one string, beside a list of where each piece begins and when it
 * came. Appending extends both together, so the offsets strictly increase and the time lookup can
 * use a binary search.
 */
#include "harness/byte_log.h"

#include <algorithm>
#include <stdexcept>

namespace e2e {

void byte_log::append(std::string_view bytes, clock::time_point arrival) {
  // An empty piece would share its offset with the next one and break that strict order.
  if (bytes.empty()) return;
  chunks_.push_back({bytes_.size(), arrival});
  bytes_.append(bytes);
}

byte_log::clock::time_point byte_log::arrival_of(std::size_t offset) const {
  if (offset >= bytes_.size()) throw std::out_of_range("byte_log: offset past the end");
  // The last chunk that starts at or before the offset holds it.
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                      [](std::size_t value, const chunk& c) { return value < c.offset; });
  return std::prev(after)->arrival;
}

std::vector<std::size_t> byte_log::read_ends() const {
  std::vector<std::size_t> ends;
  // Each chunk starts where the one before it ended, so the loop skips the first.
  for (std::size_t i = 1; i < chunks_.size(); ++i) ends.push_back(chunks_[i].offset);
  if (!bytes_.empty()) ends.push_back(bytes_.size());
  return ends;
}

std::optional<std::size_t> byte_log::find(std::string_view needle, std::size_t from) const {
  const std::size_t at = bytes_.find(needle, from);
  if (at == std::string::npos) return std::nullopt;
  return at;
}

std::size_t byte_log::count(std::string_view needle) const {
  std::size_t n = 0;
  // Matches do not overlap: "aa" counts once in "aaa".
  for (std::size_t at = bytes_.find(needle); at != std::string::npos; at = bytes_.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

}  // namespace e2e
