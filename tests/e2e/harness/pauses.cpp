#include "harness/pauses.h"

#include <algorithm>
#include <string_view>

namespace e2e {

std::vector<seen_pause> find_pauses(const byte_log& log) {
  const std::string_view bytes = log.bytes();
  const std::string_view hide = hide_cursor;
  const std::string_view show = show_cursor;
  std::vector<seen_pause> pauses;
  std::size_t at = bytes.find(hide);
  while (at != std::string_view::npos) {
    seen_pause pause;
    pause.start = at;
    const std::size_t closing = bytes.find(show, at);
    const std::size_t stop = closing == std::string_view::npos ? bytes.size() : closing;
    const std::string_view inside = bytes.substr(at, stop - at);
    for (std::size_t h = inside.find(hide); h != std::string_view::npos; h = inside.find(hide, h + hide.size())) {
      ++pause.ticks;
    }
    pause.dots = static_cast<std::size_t>(std::count(inside.begin(), inside.end(), '.'));
    if (closing != std::string_view::npos) {
      pause.finished = true;
      pause.end = closing + show.size();
      pause.length = log.arrival_of(closing) - log.arrival_of(at);
    } else {
      pause.end = bytes.size();
    }
    pauses.push_back(pause);
    at = pause.finished ? bytes.find(hide, pause.end) : std::string_view::npos;
  }
  return pauses;
}

}  // namespace e2e
