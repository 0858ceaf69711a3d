/*
 * Checks the page-count dialogue as a whole: each table row feeds typed lines to ask_page_counts
 * and compares the full console output, the returned counts and the input left over. Expected
 * screens are built by joining the question and complaint texts in the order they should appear. A
 * separate test cuts the input short at different points and expects a program_stop instead of a
 * result.
 */
#include "plan/page_count.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/scripted_console.h"
#include "console/stop.h"
#include "tests/case_names.h"
#include "tests/dialogue_texts.h"

namespace versewright {
namespace {

// These have to match the console byte for byte, including the empty line before a question and
// the prompt after it, because rows compare the complete output.
const std::string total_question = dialogue::asked(dialogue::total_question);
const std::string old_question = dialogue::asked(dialogue::old_question);
const std::string new_question = dialogue::asked(dialogue::new_question);
const std::string invalid = dialogue::complaint(dialogue::invalid);
const std::string too_small = dialogue::complaint(dialogue::too_small);
const std::string old_testament_too_large = dialogue::complaint(dialogue::old_testament_too_large);
// The sum's complaint names the count asked again on a line of its own.
const std::string sum_too_large =
    dialogue::complaint(dialogue::sum_too_large, dialogue::new_testament_again + "\r\n" + dialogue::try_again);

// CHOICE1 is compared along with the two page counts, so a result with the right pages but another
// CHOICE1 still fails.
bool same_counts(const plan_counts& a, const plan_counts& b) {
  return a.CHOICE1 == b.CHOICE1 && a.NUMOT == b.NUMOT && a.NUMNT == b.NUMNT;
}

struct count_case {
  const char* name;
  std::int16_t mode;
  std::string input;
  std::string output;  // everything the questions write
  plan_counts counts;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in count_case's namespace;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const count_case& c, std::ostream* os) { *os << c.name; }

class page_count_cases : public testing::TestWithParam<count_case> {};

TEST_P(page_count_cases, ask_again_until_the_counts_fit) {
  const count_case& c = GetParam();
  scripted_console screen(c.input);
  const plan_counts got = ask_page_counts(screen, c.mode);
  EXPECT_EQ(screen.output(), c.output) << c.name;
  EXPECT_TRUE(same_counts(got, c.counts)) << c.name << ": CHOICE1 " << got.CHOICE1 << " NUMOT " << got.NUMOT
                                          << " NUMNT " << got.NUMNT;
  // Nothing may be left unread: a leftover would mean the questions stopped before the answer the
  // row meant them to take.
  EXPECT_EQ(screen.input_left(), 0u) << c.name;
}

// Complaints depend on where an answer falls. At the Old Testament question $7FFF reads as 32767
// and is told the New Testament needs a page, 32768 is plain invalid, and -3 is too small. At the
// New Testament question 32767 passes on its own, and only the sum is refused: 1 + 32767 = 32768
// is one too many, while 1 + 32766 fits. A re-asked count goes through the single-answer checks
// again, so the 0 after 32000 and 800 is invalid, not a sum complaint.
INSTANTIATE_TEST_SUITE_P(
    table, page_count_cases,
    testing::Values(
        count_case{"first answer taken", 1, "1200\n", total_question, single_count(1200)},
        count_case{"zero word and negative", 1, "0\nabc\n-5\n1200\n",
                   total_question + invalid + invalid + too_small, single_count(1200)},
        count_case{"largest count", 1, "32767\n", total_question, single_count(32767)},
        count_case{"more than a count holds", 1, "32768\n40000\n65537\n2\n",
                   total_question + invalid + invalid + invalid, single_count(2)},
        count_case{"below the 16-bit range", 1, "-32769\n-2147483648\n3\n",
                   total_question + too_small + too_small, single_count(3)},
        count_case{"beyond 32 bits is no number", 1, "99999999999\n3\n", total_question + invalid, single_count(3)},
        count_case{"rest of the line dropped", 1, "12 pages\n", total_question, single_count(12)},
        count_case{"word then number on one line", 1, "abc 700\n", total_question + invalid, single_count(700)},
        count_case{"empty lines are no answer", 1, "\n\r\n  \n5\n", total_question, single_count(5)},
        count_case{"two testaments", 2, "900\n300\n", old_question + new_question, two_counts(900, 300)},
        count_case{"wrong old testament answer", 2, "x\n900\n300\n", old_question + invalid + new_question,
                   two_counts(900, 300)},
        count_case{"wrong new testament answer", 2, "900\n-1\n300\n", old_question + new_question + too_small,
                   two_counts(900, 300)},
        count_case{"sum too large", 2, "30000\n5000\n2767\n", old_question + new_question + sum_too_large,
                   two_counts(30000, 2767)},
        // Every sum past 32767 names the New Testament count again, up to the
        // largest sum that fits.
        count_case{"sum too large twice, new testament count asked each time", 2, "30000\n3000\n2768\n2767\n",
                   old_question + new_question + sum_too_large + sum_too_large,
                   two_counts(30000, 2767)},
        count_case{"sum too large, then a wrong answer", 2, "32000\n800\n0\n767\n",
                   old_question + new_question + sum_too_large + invalid, two_counts(32000, 767)},
        // 32767 Old Testament pages leave no New Testament count that fits, so
        // the Old Testament's own question turns them away.
        count_case{"old testament of all 32767 pages asked again", 2, "32767\n32766\n1\n",
                   old_question + old_testament_too_large + new_question, two_counts(32766, 1)},
        count_case{"old testament too large among other wrong answers", 2, "$7FFF\n32768\n-3\n32767\n900\n300\n",
                   old_question + old_testament_too_large + invalid + too_small + old_testament_too_large +
                       new_question,
                   two_counts(900, 300)},
        count_case{"new testament of 32767 pages after one old testament page", 2, "1\n32767\n32766\n",
                   old_question + new_question + sum_too_large, two_counts(1, 32766)}),
    test_support::case_name());

// The inputs run out before any answer, after plain complaints, before the New Testament count,
// after a sum complaint and after the Old Testament limit's complaint, so the first read and the
// re-asking loops are both covered.
TEST(page_count, input_that_ends_stops_at_any_question) {
  for (const auto& [mode, input] : {std::pair<std::int16_t, std::string>{1, ""}, {1, "0\nabc\n"},
                                    {2, "900\n"}, {2, "30000\n5000\n"}, {2, "32767\n"}}) {
    scripted_console screen(input);
    try {
      ask_page_counts(screen, mode);
      // ADD_FAILURE does not return as FAIL would, so the remaining inputs are still tried.
      ADD_FAILURE() << "no stop for \"" << input << "\"";
    } catch (const program_stop& stop) {
      EXPECT_EQ(stop.status(), exit_input_ended);
    }
    // One read may be needed to discover the end; a second would mean a loop kept asking after the
    // input had run out.
    EXPECT_LE(screen.reads_after_end(), 1u);
  }
}

}  // namespace
}  // namespace versewright
