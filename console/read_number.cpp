/*
 * Turns typed characters into a signed 32-bit number with a parser that takes one character at a
 * time. Its stages only move forward, from sign to prefix to digits, and nothing leaves the failed
 * stage. The console reader and the string version feed the same parser and ask for its result
 * once at the end, so both accept the same tokens.
 */
#include "console/read_number.h"

#include "console/stop.h"

namespace versewright {

namespace {

constexpr std::uint64_t magnitude_cap = std::uint64_t{1} << 31;  // |INT32_MIN|

bool is_blank(int ch) { return ch == ' ' || ch == '\t'; }
bool is_line_end(int ch) { return ch == '\n' || ch == '\r'; }
bool is_separator(int ch) { return is_blank(ch) || is_line_end(ch); }

int digit_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

void number_parser::feed(char ch) {
  switch (stage_) {
    // A character that is no sign is tried as a prefix and then as a digit in the same call: the
    // '4' of "42" passes through all three cases.
    case stage::sign:
      stage_ = stage::prefix;
      if (ch == '+' || ch == '-') {
        negative_ = ch == '-';
        return;
      }
      [[fallthrough]];
    case stage::prefix:
      stage_ = stage::digits;
      if (ch == '$') { base_ = 16; return; }
      if (ch == '&') { base_ = 8; return; }
      if (ch == '%') { base_ = 2; return; }
      [[fallthrough]];
    case stage::digits: {
      const int digit = digit_value(ch);
      if (digit < 0 || static_cast<unsigned>(digit) >= base_) {
        stage_ = stage::failed;
        return;
      }
      any_digit_ = true;
      // Growth stops once the cap is passed, so a long token cannot wrap round into range. The
      // largest value reached is 2^31 * 16 + 15, far below 64 bits.
      if (magnitude_ <= magnitude_cap) magnitude_ = magnitude_ * base_ + static_cast<unsigned>(digit);
      return;
    }
    case stage::failed:
      return;
  }
}

std::optional<std::int32_t> number_parser::result() const {
  if (stage_ == stage::failed || !any_digit_) return std::nullopt;
  if (negative_) {
    // The negative side reaches one further, and is negated in 64 bits because 2^31 has no
    // positive int32_t.
    if (magnitude_ > magnitude_cap) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude_));
  }
  if (magnitude_ >= magnitude_cap) return std::nullopt;
  return static_cast<std::int32_t>(magnitude_);
}

std::optional<std::int32_t> parse_number(std::string_view token) {
  number_parser parser;
  for (char ch : token) parser.feed(ch);
  return parser.result();
}

number_read READNUMBER(console& c) {
  int ch = c.read_char();
  while (is_separator(ch)) ch = c.read_char();
  if (ch < 0) throw input_ended_stop();

  number_parser parser;
  while (ch >= 0 && !is_separator(ch)) {
    parser.feed(static_cast<char>(ch));
    ch = c.read_char();
  }

  const auto value = parser.result();
  if (!value) return {};
  // A number settles the line: whatever else was typed on it is dropped.
  while (ch >= 0 && !is_line_end(ch)) ch = c.read_char();
  return {true, *value};
}

}  // namespace versewright
