/*
 * Runs the number reader over scripted input and checks both what each read returns and how much
 * input it leaves. Most cases are rows of a table, each giving the input, the answers of
 * successive reads on one console and the count of unread characters. Separate tests cover input
 * that ends before a token, where the reader throws instead of returning, and the parser called
 * directly on a string.
 */
#include "console/read_number.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "console/stop.h"
#include "tests/case_names.h"

namespace versewright {
namespace {

// number_read is copied into this type to be compared as a whole, so a failed read must also
// deliver the value 0.
struct answer {
  bool is_number;
  std::int32_t value;
  bool operator==(const answer&) const = default;
};

struct read_case {
  const char* name;
  std::string input;
  std::vector<answer> answers;  // what successive reads deliver
  std::size_t left;             // input still unread afterwards
};

// Reads every answer the case expects, then checks what stays for the next read.
void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }

class read_number_cases : public testing::TestWithParam<read_case> {};

TEST_P(read_number_cases, delivers_each_answer_and_leaves_the_rest) {
  const read_case& test = GetParam();
  scripted_console c(test.input);
  // All reads of a row share one console, so each starts exactly where the one before stopped.
  for (const answer& expected : test.answers) {
    const number_read got = READNUMBER(c);
    EXPECT_EQ((answer{got.is_number, got.value}), expected) << test.name;
  }
  // This catches a reader that takes too much or too little: "42\r\n" leaves 1, since reading
  // stops at the '\r', and the tab case leaves the five characters of "next\n".
  EXPECT_EQ(c.input_left(), test.left) << test.name;
}

// The limits are tried from both sides, as the negative range holds one value more. In
// "$FFFFFFFFF" the first eight digits already pass the cap, so the ninth is checked but no longer
// added. The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit
// int.
INSTANTIATE_TEST_SUITE_P(
    table, read_number_cases,
    testing::Values(
        read_case{"plain", "1200\n", {{true, 1200}}, 0},
        read_case{"leading blanks and empty lines", " \t\r\n\n  42\r\n", {{true, 42}}, 1},
        read_case{"rest of line dropped after a number", "12 pages\n7\n", {{true, 12}, {true, 7}}, 0},
        read_case{"rest of line kept after a non-number", "abc 700\n", {{false, 0}, {true, 700}}, 0},
        read_case{"two words, two failures", "x y\n3\n", {{false, 0}, {false, 0}, {true, 3}}, 0},
        read_case{"signs", "+5\n-5\n-0\n", {{true, 5}, {true, -5}, {true, 0}}, 0},
        read_case{"hex either case", "$1F\n$ff\n-$10\n", {{true, 31}, {true, 255}, {true, -16}}, 0},
        read_case{"octal and binary", "&17\n%101\n", {{true, 15}, {true, 5}}, 0},
        read_case{"digit outside its base", "&8\n%2\n$g\n", {{false, 0}, {false, 0}, {false, 0}}, 0},
        // The characters that border '0'-'9', 'A'-'F' and 'a'-'f' in ASCII are no
        // digits; in hexadecimal a range stretched by one would take them as 10 or 9.
        read_case{"characters beside the digits and letters",
                  "1:\n1@\n$1:\n$1@\n$1`\n$1/\n$1G\n$1g\n$1[\n",
                  {{false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0},
                   {false, 0}},
                  0},
        read_case{"the first and last digit of every base", "$09AFaf\n&07\n%01\n9\n",
                  {{true, 0x09AFAF}, {true, 7}, {true, 1}, {true, 9}}, 0},
        read_case{"prefix or sign alone", "$\n-\n+$\n", {{false, 0}, {false, 0}, {false, 0}}, 0},
        read_case{"sign after prefix", "$-1\n", {{false, 0}}, 0},
        read_case{"32-bit limits", "2147483647\n-2147483648\n", {{true, 2147483647}, {true, -2147483647 - 1}}, 0},
        read_case{"just past 32 bits", "2147483648\n-2147483649\n", {{false, 0}, {false, 0}}, 0},
        read_case{"far past 32 bits", "99999999999999999999999\n$FFFFFFFFF\n", {{false, 0}, {false, 0}}, 0},
        read_case{"beyond 16 bits is still a number", "65538\n", {{true, 65538}}, 0},
        read_case{"trailing junk spoils a token", "12x\n", {{false, 0}}, 0},
        read_case{"tab ends a token", "9\tlater\nnext\n", {{true, 9}}, 5},
        read_case{"number at end of input without line end", "17", {{true, 17}}, 0}),
    test_support::case_name());

TEST(read_number, end_of_input_before_a_token_stops) {
  // Empty input and input of separators alone both run out while the reader is still skipping.
  for (const std::string input : {"", " \n\t\r\n"}) {
    scripted_console c(input);
    try {
      READNUMBER(c);
      ADD_FAILURE() << "no stop for input \"" << input << "\"";
    } catch (const program_stop& stop) {
      EXPECT_EQ(stop.status(), exit_input_ended);
      EXPECT_EQ(stop.stream(), report_stream::standard_error);
    }
    // The reader may meet the end once, but must not ask again after being told.
    EXPECT_LE(c.reads_after_end(), 1u);
  }
}

TEST(read_number, parse_number_agrees_with_the_reader) {
  EXPECT_EQ(parse_number("-$7fff"), -32767);
  // A run of ones longer than 31 bits is refused, not wrapped to a negative number.
  EXPECT_EQ(parse_number("%11111111111111111111111111111111"), std::nullopt);
  // A one followed by 31 zeros is 2^31, which is accepted only with the minus sign.
  EXPECT_EQ(parse_number("-%10000000000000000000000000000000"), -2147483647 - 1);
  EXPECT_EQ(parse_number(""), std::nullopt);
}

}  // namespace
}  // namespace versewright
