/*
 * Scans the terminal's byte log for spans between a hide-cursor and the next show-cursor and
 * reports each pause as a seen_pause. Both searches work on the raw bytes, and ask the log for
 * arrival times only once a closing show-cursor is found. A pause still open at the end of the log
 * is reported with finished false, its end at the log's size and its length zero.
 */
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
    // `inside` begins at the first hide-cursor, so that one counts too: hide "." hide "." show
    // gives 2 ticks, 2 dots and, at 6 bytes a sequence, an end of 20 when start is 0.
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

namespace {

// Dots, SGR colour changes and the line ends Wine sends where dots wrap.
bool only_dots_and_colours(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '.' || bytes[i] == '\r' || bytes[i] == '\n') {
      ++i;
      continue;
    }
    if (!bytes.substr(i).starts_with("\x1b[")) return false;
    i += 2;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    // Only sequences ending in 'm' pass, so a cursor move or another hide-cursor fails here. So
    // does a colour sequence cut off by the end of the log.
    if (i == bytes.size() || bytes[i] != 'm') return false;
    ++i;
  }
  return true;
}

}  // namespace

std::vector<seen_pause> find_console_pauses(const byte_log& log) {
  const std::string_view bytes = log.bytes();
  const std::string_view hide = hide_cursor;
  const std::string_view show = show_cursor;
  std::vector<seen_pause> pauses;
  for (std::size_t at = bytes.find(hide); at != std::string_view::npos; at = bytes.find(hide, at + hide.size())) {
    const std::size_t from = at + hide.size();
    const std::size_t closing = bytes.find(show, from);
    const std::size_t stop = closing == std::string_view::npos ? bytes.size() : closing;
    const std::string_view inside = bytes.substr(from, stop - from);
    const auto dots = static_cast<std::size_t>(std::count(inside.begin(), inside.end(), '.'));
    // Rejecting one hide moves the search on to the very next one, even before `stop`: in hide
    // "text" hide "." show, the second hide still yields a pause.
    if (dots == 0 || !only_dots_and_colours(inside)) continue;
    seen_pause pause;
    pause.ticks = 1;
    pause.dots = dots;
    pause.start = at;
    pause.finished = closing != std::string_view::npos;
    pause.end = pause.finished ? closing + show.size() : bytes.size();
    if (pause.finished) pause.length = log.arrival_of(closing) - log.arrival_of(at);
    pauses.push_back(pause);
    // The loop's step adds the length of a hide-cursor, which equals that of the show-cursor at
    // `stop`, so the search resumes just past it.
    at = stop;
  }
  return pauses;
}

}  // namespace e2e
