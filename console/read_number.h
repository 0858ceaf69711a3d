#pragma once
// Reading whole numbers typed at the keyboard, one token at a time.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.h"

namespace versewright {

struct number_read {
  bool is_number = false;
  std::int32_t value = 0;  // 0 whenever is_number is false
};

// Skips spaces, tabs and line ends, takes the characters up to the next one and
// converts them. After a number the rest of the line is dropped; after anything
// else it stays for the next read. Throws input_ended_stop() when input runs out
// before a token starts.
number_read READNUMBER(console& c);

// Converts one token: optional "+"/"-", optional "$" (hex), "&" (octal) or "%"
// (binary), then at least one digit of that base. Anything else, or a value
// outside 32 bits, is not a number. Works a character at a time so a token of any
// length is judged without being stored.
class number_parser {
 public:
  void feed(char ch);
  std::optional<std::int32_t> result() const;

 private:
  enum class stage { sign, prefix, digits, failed };
  stage stage_ = stage::sign;
  bool negative_ = false;
  unsigned base_ = 10;
  bool any_digit_ = false;
  std::uint64_t magnitude_ = 0;  // saturates just past the 32-bit range
};

std::optional<std::int32_t> parse_number(std::string_view token);

}  // namespace versewright
