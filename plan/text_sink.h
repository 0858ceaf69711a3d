#pragma once
// Appending the plan's text into a buffer sized once for the largest year, so a
// year costs no reallocation and no formatted-I/O machinery. A year is some 2000
// tiny pieces, so each one has to cost a handful of instructions.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace versewright {

// A short piece of text kept in a fixed 16-byte block, so it is copied as one
// block whatever its length; the sink then moves on by the real length only.
struct piece {
  char bytes[16] = {};
  std::size_t size = 0;
};

constexpr piece make_piece(std::string_view text) {
  piece p;
  for (std::size_t i = 0; i < text.size() && i < sizeof p.bytes; ++i) p.bytes[i] = text[i];
  p.size = text.size();
  return p;
}

// The most bytes put_number writes: a 32-bit value's ten digits and a sign.
inline constexpr std::size_t widest_number = 11;

class text_sink {
 public:
  // A block copy writes a whole piece even when its text is shorter, so the
  // buffer needs this much room past the last byte of text proper.
  static constexpr std::size_t slack = sizeof(piece::bytes);

  explicit text_sink(char* start) : start_(start), at_(start) {}

  void put(const piece& p) {
    std::memcpy(at_, p.bytes, sizeof p.bytes);
    at_ += p.size;
  }
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    std::memcpy(at_, literal, N - 1);
    at_ += N - 1;
  }
  void put(std::string_view s) {
    std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
  }
  void put_line_end() { put("\r\n"); }

  // A day of the month (1..31), right-aligned in two columns.
  void put_day(int day) {
    at_[0] = day < 10 ? ' ' : static_cast<char>('0' + day / 10);
    at_[1] = static_cast<char>('0' + day % 10);
    at_ += 2;
  }

  // The number right-aligned in `width` columns (at most widest_number); wider
  // numbers are written whole.
  void put_number(int value, int width = 0) {
    if (width == 4 && value >= 0 && value < 10000) {  // nearly every page number
      at_[3] = static_cast<char>('0' + value % 10);
      at_[2] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
      at_[1] = value >= 100 ? static_cast<char>('0' + value / 100 % 10) : ' ';
      at_[0] = value >= 1000 ? static_cast<char>('0' + value / 1000) : ' ';
      at_ += 4;
      return;
    }
    if (width <= 5 && value >= 10000 && value < 100000) {  // the big Bibles' page numbers
      for (int i = 4, rest = value; i >= 0; --i, rest /= 10) at_[i] = static_cast<char>('0' + rest % 10);
      at_ += 5;
      return;
    }
    char digits[widest_number];
    char* const end = digits + sizeof digits;
    char* p = end;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    for (int pad = width - static_cast<int>(end - p); pad > 0; --pad) *at_++ = ' ';
    put(std::string_view(p, static_cast<std::size_t>(end - p)));
  }

  std::size_t size() const { return static_cast<std::size_t>(at_ - start_); }

 private:
  char* start_;
  char* at_;
};

}  // namespace versewright
