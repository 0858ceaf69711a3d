// READNUMBER over arbitrary bytes. Every read either delivers an answer that
// agrees with the token-level converter and with a plain reference conversion
// written here, or stops on end of input; the reads make progress and end; a
// non-number always comes with the value 0.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/read_number.h"
#include "console/scripted_console.h"
#include "console/stop.h"

namespace {

using versewright::number_read;

bool is_separator(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
bool is_line_end(char ch) { return ch == '\n' || ch == '\r'; }

void require(bool holds) {
  if (!holds) std::abort();
}

// The token's value the slow and obvious way: sign, base prefix, at least one
// digit of the base, and a value that fits 32 bits.
std::optional<std::int32_t> reference_number(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int base = 10;
  if (i < token.size()) {
    if (token[i] == '$') base = 16;
    if (token[i] == '&') base = 8;
    if (token[i] == '%') base = 2;
    if (base != 10) ++i;
  }
  if (i == token.size()) return std::nullopt;
  constexpr std::int64_t beyond = std::int64_t{1} << 32;
  std::int64_t value = 0;
  for (; i < token.size(); ++i) {
    const char ch = token[i];
    int digit = 99;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    if (ch >= 'a' && ch <= 'z') digit = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z') digit = ch - 'A' + 10;
    if (digit >= base) return std::nullopt;
    value = std::min(value * base + digit, beyond);
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  versewright::scripted_console c{std::string(input)};

  std::size_t at = 0;  // where the reader stands, worked out from the bytes alone
  for (;;) {
    std::size_t token_start = at;
    while (token_start < size && is_separator(input[token_start])) ++token_start;

    number_read got;
    try {
      got = versewright::READNUMBER(c);
    } catch (const versewright::program_stop& stop) {
      // Only a read that finds no token may stop, and only with the end-of-input status.
      require(stop.status() == versewright::exit_input_ended);
      require(token_start == size);
      require(c.input_left() == 0);
      break;
    }
    require(token_start < size);

    std::size_t token_end = token_start;
    while (token_end < size && !is_separator(input[token_end])) ++token_end;
    const std::string_view token = input.substr(token_start, token_end - token_start);
    const auto converted = versewright::parse_number(token);
    const auto expected = reference_number(token);

    require(got.is_number == converted.has_value());
    require(got.is_number == expected.has_value());
    if (!got.is_number) require(got.value == 0);
    if (converted) require(got.value == *converted);
    if (expected) require(got.value == *expected);

    // After the token the reader has taken its separator; after a number, the
    // whole rest of the line up to and including its first line-end byte.
    std::size_t next = token_end < size ? token_end + 1 : size;
    if (got.is_number && token_end < size && !is_line_end(input[token_end])) {
      while (next < size && !is_line_end(input[next])) ++next;
      if (next < size) ++next;
    }
    require(size - c.input_left() == next);
    require(next > at);  // every answer consumes input, so the loop ends
    at = next;
  }

  // The reader never writes to the screen: nothing typed is echoed back.
  require(c.events().empty());
  // At most one read past the end finishes a last token, one more finds nothing.
  require(c.reads_after_end() <= 2);
  return 0;
}
