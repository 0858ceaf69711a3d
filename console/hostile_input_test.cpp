// Keyboard input nobody should type: megabyte answers without a line end, NUL
// bytes, bytes above 127 and terminal escape sequences. Each is one wrong answer
// (or the end-of-input stop), the reader's memory stays bounded whatever the
// token's length, and nothing typed is ever written back to the screen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "console/read_number.h"
#include "console/scripted_console.h"
#include "console/stop.h"
#include "tests/case_names.h"

namespace versewright {
namespace {

// ==== A keyboard that types without end ====

// Resident memory of this process, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t total_pages = 0;
  std::size_t resident_pages = 0;
  statm >> total_pages >> resident_pages;
  return resident_pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Types `length` copies of one byte, made up as they are read so the test
// itself holds none of them, then the scripted rest. When the reader takes the
// first byte after the long token it would hold the whole token if it stored
// it: the resident size is taken at that moment.
class endless_typist : public scripted_console {
 public:
  endless_typist(std::size_t length, char filler, std::string rest)
      : scripted_console(std::move(rest)), length_(length), filler_(filler) {}

  int read_char() override {
    if (typed_ < length_) {
      ++typed_;
      return static_cast<unsigned char>(filler_);
    }
    if (resident_after_token_ == 0) resident_after_token_ = resident_bytes();
    return scripted_console::read_char();
  }

  std::size_t resident_after_token() const { return resident_after_token_; }

 private:
  std::size_t length_;
  char filler_;
  std::size_t typed_ = 0;
  std::size_t resident_after_token_ = 0;
};

constexpr std::size_t megabytes = 4 << 20;

struct answer {
  bool is_number;
  std::int32_t value;
  bool operator==(const answer&) const = default;
};

// Reads until the input ends, collecting every answer on the way.
std::vector<answer> read_all(scripted_console& c) {
  std::vector<answer> answers;
  answers.reserve(16);
  try {
    for (int reads = 0; reads < 16; ++reads) {
      const number_read got = READNUMBER(c);
      answers.push_back({got.is_number, got.value});
    }
    ADD_FAILURE() << "the reads did not stop at the end of input";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), exit_input_ended);
  }
  return answers;
}

const answer wrong{false, 0};

// ==== Cases ====

TEST(hostile_input, a_megabyte_answer_without_a_line_end_is_one_wrong_answer) {
  for (const char filler : {'7', 'x', '\0', '\xff', '\x1b'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(filler)));
    scripted_console c(std::string(megabytes, filler));
    EXPECT_EQ(read_all(c), std::vector<answer>{wrong});
    EXPECT_EQ(c.input_left(), 0u);
    EXPECT_LE(c.reads_after_end(), 2u);
    EXPECT_TRUE(c.events().empty());
  }
}

TEST(hostile_input, a_token_of_any_length_is_judged_without_being_stored) {
  constexpr std::size_t length = std::size_t{64} << 20;
  for (const char filler : {'7', 'x'}) {
    SCOPED_TRACE(filler);
    endless_typist c(length, filler, "\n");
    const std::size_t before = resident_bytes();
    EXPECT_EQ(read_all(c), std::vector<answer>{wrong});
    ASSERT_GT(c.resident_after_token(), 0u);
    // Holding the token would add at least its 64 MiB.
    EXPECT_LT(c.resident_after_token(), before + (std::size_t{16} << 20));
  }
}

TEST(hostile_input, a_megabyte_token_does_not_swallow_the_next_answer) {
  // Digits enough to overflow any counter many times over, then a real answer.
  scripted_console c(std::string(megabytes, '9') + " 12\n" + std::string(megabytes, '-') + "\n5\n");
  EXPECT_EQ(read_all(c), (std::vector<answer>{wrong, {true, 12}, wrong, {true, 5}}));
}

struct hostile_case {
  const char* name;
  std::string input;
  std::vector<answer> answers;
};

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }

class hostile_answers : public testing::TestWithParam<hostile_case> {};

TEST_P(hostile_answers, are_wrong_answers_and_are_not_echoed) {
  const hostile_case& test = GetParam();
  scripted_console c(test.input);
  EXPECT_EQ(read_all(c), test.answers);
  // The reader writes nothing at all: whatever was typed stays with the
  // terminal's own echo and never comes back through the program.
  EXPECT_TRUE(c.events().empty());
  EXPECT_LE(c.reads_after_end(), 2u);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    hostile_input, hostile_answers,
    testing::Values(
        hostile_case{"nul_bytes", "\0\n\0\0 7\n"s, {wrong, wrong, {true, 7}}},
        hostile_case{"nul_inside_a_number", "12\0003\n4\n"s, {wrong, {true, 4}}},
        hostile_case{"nul_after_a_number_on_its_line", "12 \0\0\n4\n"s, {{true, 12}, {true, 4}}},
        hostile_case{"bytes_above_127", "\xff\xfe \xc3\xa9 $\xff\n3\n", {wrong, wrong, wrong, {true, 3}}},
        hostile_case{"utf8_fullwidth_digit", "\xef\xbc\x91\n", {wrong}},
        hostile_case{"high_byte_glued_to_digits", "2\x80\n", {wrong}},
        hostile_case{"erase_display_typed", "\x1b[2J\n1\n", {wrong, {true, 1}}},
        hostile_case{"colour_escape_before_digits", "\x1b[31m5\n", {wrong}},
        hostile_case{"title_escape_with_bel", "\x1b]0;owned\x07 2\n", {wrong, {true, 2}}},
        hostile_case{"cursor_keys", "\x1b[A\x1b[B\x1bOA\n", {wrong}},
        hostile_case{"escape_after_a_number_is_dropped_with_its_line", "2 \x1b[2J\n", {{true, 2}}},
        hostile_case{"backspace_and_delete", "1\b2\x7f\n", {wrong}},
        hostile_case{"bare_carriage_returns", "\r\r\r9\r", {{true, 9}}},
        hostile_case{"only_separators", " \t\r\n \t\r\n", {}},
        hostile_case{"empty", "", {}}),
    test_support::case_name());

}  // namespace
}  // namespace versewright
