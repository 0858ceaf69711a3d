/*
 * Feeds typed answers to the menu question and checks three things together: the choice returned,
 * the exact text shown and that no input is left over. The expected text is built from shared
 * dialogue pieces, so a table row lists only the complaints its answers provoke, in order. A
 * separate test covers input that ends while the question is still open.
 */
#include "app/choice_user.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/scripted_console.h"
#include "console/stop.h"
#include "tests/case_names.h"
#include "tests/dialogue_texts.h"

namespace versewright {
namespace {

// The question stands two lines below the instruction box.
const std::string question = "\r\n" + dialogue::asked(dialogue::menu_question);
const std::string invalid = dialogue::complaint(dialogue::invalid);
// This complaint ends in its own prompt, pick_again, while the other two use the default one.
const std::string too_large = dialogue::complaint(dialogue::too_large, dialogue::pick_again);
const std::string too_small = dialogue::complaint(dialogue::too_small);

struct choice_case {
  const char* name;
  std::string input;
  std::string messages;  // what follows the question
  std::int16_t choice;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const choice_case& c, std::ostream* os) { *os << c.name; }

class choice_user_cases : public testing::TestWithParam<choice_case> {};

TEST_P(choice_user_cases, re_asks_until_one_of_the_answers_is_picked) {
  const choice_case& c = GetParam();
  scripted_console screen(c.input);
  EXPECT_EQ(CHOICE_USER(screen, 2), c.choice) << c.input;
  EXPECT_EQ(screen.output(), question + c.messages) << c.input;
  // Leftover input would mean that an answer was accepted too early.
  EXPECT_EQ(screen.input_left(), 0u) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    table, choice_user_cases,
    testing::Values(choice_case{"one", "1\n", "", 1}, choice_case{"two", "2\n", "", 2},
                    choice_case{"too_large", "3\n2\n", too_large, 2},
                    choice_case{"too_small", "-1\n1\n", too_small, 1},
                    choice_case{"word_then_zero", "x\n0\n1\n", invalid + invalid, 1},
                    // Two tokens on a line: the word fails, the number is taken at once.
                    choice_case{"word_then_number_on_one_line", "x 2\n", invalid, 2},
                    // Judged before any narrowing: none of these may pass for 1 or 2.
                    choice_case{"past_16_bits", "65538\n65537\n-65535\n2\n", too_large + too_large + too_small, 2},
                    choice_case{"32_bit_limits", "2147483647\n-2147483648\n1\n", too_large + too_small, 1},
                    choice_case{"hex", "$2\n", "", 2}),
    test_support::case_name());

// Both answers are rejected, 9 as too large and x as invalid, so the third read meets the end of
// input.
TEST(CHOICE_USER, input_that_ends_stops_instead_of_asking_forever) {
  scripted_console screen("9\nx\n");
  try {
    CHOICE_USER(screen, 2);
    FAIL() << "no stop";
  } catch (const program_stop& stop) {
    EXPECT_EQ(stop.status(), exit_input_ended);
  }
  EXPECT_EQ(screen.output(), question + too_large + invalid);
  // A loop that went on asking after the end would read past it again and again.
  EXPECT_LE(screen.reads_after_end(), 1u);
}

}  // namespace
}  // namespace versewright
