/*
 * Checks the year's text by building whole plans and reading them back as a reader of the plan
 * would, by line and by day. The helpers split the text at its line ends and pull out one day's
 * page range or the leap-year note. The tests then compare those with page numbers worked out by
 * hand from 369 day slots: 365 dated entries plus the unlisted 31st of four 30-day months. One
 * group covers a single page count, the other an Old and a New Testament count, where the day of
 * the switch matters too.
 */
#include "plan/plan_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace versewright {
namespace {

// ==== Reading a plan back ====

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  // Text without a closing line end is left out of the returned lines, so this check is what
  // reports it.
  EXPECT_EQ(from, text.size()) << "text after the last line end";
  return lines;
}

// Compares whole lines, so the eight-space gap after an entry counts: expected lines need it,
// except after February's even days.
bool has_line(const std::string& text, const std::string& line) {
  for (const auto& l : lines_of(text))
    if (l == line) return true;
  return false;
}

// The start and end page of one day's entry, e.g. day_pages(text, "April 30").
std::pair<int, int> day_pages(const std::string& text, const std::string& day) {
  // The day is padded to two places, so single-digit days are asked for with two spaces, as in
  // "July  4".
  const std::string mark = day + ", pages";
  std::size_t at = text.find(mark);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no entry for " << day;
    return {0, 0};
  }
  // Steps over the padding and an OT or NT label, so one scan serves plain and labelled entries.
  at += mark.size();
  while (text[at] == ' ' || text[at] == 'O' || text[at] == 'N' || text[at] == 'T') ++at;
  int start = 0, end = 0;
  EXPECT_EQ(std::sscanf(text.c_str() + at, "%d - %d", &start, &end), 2) << day;
  return {start, end};
}

// The line after December 31's entry and the closing line.
std::string note_line(const std::string& text) {
  const auto lines = lines_of(text);
  EXPECT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "Or add these pages to December 31 reading.");
  return lines[lines.size() - 2];
}

using pages = std::pair<int, int>;

// ==== One straight page count ====

TEST(single_count_plan, lays_out_1200_pages_as_in_the_worked_example) {
  // 1200 over 369 slots gives 3 pages a slot with 93 left. Extra pages go out only while more than
  // 3 remain, so 90 days get one, and December 31 ends on 3 * 369 + 90 = 1197.
  const std::string text = plan_text(single_count(1200));
  EXPECT_EQ(text.substr(0, 3), " \r\n");
  for (const char* line : {
           "January  1, pages    1 -    4        January  2, pages    5 -    8        ",
           "January 31, pages  121 -  124        ",
           "February 27, pages  229 -  232        February 28, pages  233 -  236",
           "February 29*",
           "April 29, pages  445 -  447        April 30, pages  448 -  450        ",
           "May  1, pages  454 -  456        May  2, pages  457 -  459        ",
           "December 31, pages 1195 - 1197        ",
           "* Skip ahead on leap year and read pages 1198 - 1200 ",
       })
    EXPECT_TRUE(has_line(text, line)) << "missing line: \"" << line << "\"";
  EXPECT_EQ(note_line(text), "* Skip ahead on leap year and read pages 1198 - 1200 ");

  // Twelve month blocks, each opened by a line holding one space, and 365 dated
  // entries: the 31st slots of the 30-day months have none.
  const auto lines = lines_of(text);
  // The note line has text for this total. With no remainder it would itself be a single space and
  // the count would be 13.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " "), 12);
  std::size_t entries = 0;
  for (std::size_t at = 0; (at = text.find(", pages", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, 365u);
  EXPECT_EQ(text.find("April 31"), std::string::npos);
}

TEST(single_count_plan, the_unlisted_31st_slots_swallow_a_days_pages) {
  const std::string text = plan_text(single_count(1200));
  // 90 days of 4 pages then 3 a day; each 30-day month skips one slot of 3.
  EXPECT_EQ(day_pages(text, "April 30"), pages(448, 450));
  EXPECT_EQ(day_pages(text, "May  1"), pages(454, 456));
  for (const auto& [last, first] : {std::pair{"June 30", "July  1"}, {"September 30", "October  1"},
                                    {"November 30", "December  1"}}) {
    // The skipped slot takes 3 pages, and the next start lies one page beyond them, hence 4.
    EXPECT_EQ(day_pages(text, first).first, day_pages(text, last).second + 4) << first;
  }
  // March lists its 31st, so nothing is skipped and April follows on directly.
  EXPECT_EQ(day_pages(text, "March 31").second + 1, day_pages(text, "April  1").first);
}

struct total_case {
  int total;
  pages december_31;
  const char* note;  // the line before the closing line
  bool marker;       // "February 29*" written
};

class single_count_totals : public testing::TestWithParam<total_case> {};

TEST_P(single_count_totals, end_the_year_with_the_right_pages_and_note) {
  const total_case& c = GetParam();
  const std::string text = plan_text(single_count(static_cast<std::int16_t>(c.total)));
  EXPECT_EQ(day_pages(text, "December 31"), c.december_31);
  EXPECT_EQ(note_line(text), c.note);
  EXPECT_EQ(has_line(text, "February 29*"), c.marker);
}

// Multiples of 369 leave no remainder, so neither marker nor note range appears. For 370 the
// remainder 1 does not exceed the base 1 and is not handed out, leaving page 370 to the note. For
// 737 the base is 1 and the remainder 368: all 365 entries get an extra page, so the year ends on
// 369 + 365 = 734. The note's range is the last base-count pages of the total, not whatever
// follows December 31, which is why 739 ends on 738 and its note starts there too.
INSTANTIATE_TEST_SUITE_P(
    worked_examples, single_count_totals,
    testing::Values(
        total_case{369, {369, 369}, " ", false}, total_case{738, {737, 738}, " ", false},
        total_case{370, {369, 369}, "* Skip ahead on leap year and read pages 370 - 370 ", true},
        total_case{739, {737, 738}, "* Skip ahead on leap year and read pages 738 - 739 ", true},
        total_case{100, {101, 100}, "* Skip ahead on leap year and read pages 101 - 100 ", true},
        total_case{368, {365, 365}, "* Skip ahead on leap year and read pages 369 - 368 ", true},
        total_case{737, {733, 734}, "* Skip ahead on leap year and read pages 737 - 737 ", true},
        // One page: January 1 reads it, and every later day starts past the end.
        total_case{1, {2, 1}, "* Skip ahead on leap year and read pages 2 - 1 ", true},
        total_case{32767, {32592, 32679}, "* Skip ahead on leap year and read pages 32680 - 32767 ", true}),
    [](const testing::TestParamInfo<total_case>& total) { return "total_" + std::to_string(total.param.total); });

// Below 369 the base is 0, so pages come only from the extra budget, and unlisted slots cost
// nothing. Once it is spent the end page stays at 100 while the start adjustment makes the start
// 101.
TEST(single_count_plan, a_short_count_reads_one_page_a_day_then_runs_dry) {
  const std::string text = plan_text(single_count(100));
  // Day 100 of the year is April 10; every later day starts past the end.
  EXPECT_EQ(day_pages(text, "April 10"), pages(100, 100));
  EXPECT_EQ(day_pages(text, "April 11"), pages(101, 100));
  EXPECT_EQ(day_pages(text, "July  4"), pages(101, 100));
}

TEST(single_count_plan, wide_page_numbers_are_written_whole) {
  // Four places is a minimum width, so five-digit pages must widen the entry rather than lose
  // digits.
  const std::string text = plan_text(single_count(32767));
  EXPECT_TRUE(has_line(text, "January  1, pages    1 -   89        January  2, pages   90 -  178        "));
  EXPECT_NE(text.find("December 31, pages 32"), std::string::npos);
}

TEST(single_count_plan, reuses_the_callers_buffer) {
  std::string buffer = "left over from before";
  EXPECT_FALSE(format_plan(single_count(1200), buffer).switched);
  EXPECT_EQ(buffer, plan_text(single_count(1200)));
  // This plan has no marker or note range and is shorter than the one before it, so a tail left in
  // the buffer would show.
  format_plan(single_count(369), buffer);
  EXPECT_EQ(buffer, plan_text(single_count(369)));
}

// ==== Two testaments ====

struct testament_case {
  int old_testament, new_testament;
  // Full lines, two days each where they share one, with the gap at the end.
  std::vector<std::string> lines;  // lines that must appear
  const char* note;
};

class two_count_plans : public testing::TestWithParam<testament_case> {};

TEST_P(two_count_plans, switch_on_the_right_day_and_note_what_is_left) {
  const testament_case& c = GetParam();
  std::string text;
  const plan_outcome outcome = format_plan(
      two_counts(static_cast<std::int16_t>(c.old_testament), static_cast<std::int16_t>(c.new_testament)), text);
  for (const auto& line : c.lines) EXPECT_TRUE(has_line(text, line)) << "missing line: \"" << line << "\"";
  EXPECT_EQ(note_line(text), c.note);
  // The marker depends only on there being New Testament pages, not on a remainder.
  EXPECT_TRUE(has_line(text, "February 29*"));
  // The note never contains this exact text, so a match means that some entry carries the New
  // Testament label.
  EXPECT_EQ(outcome.switched, text.find(", pages NT ") != std::string::npos);
}

// In the 8 and 736 case, 744 pages give a base of 2 and a remainder of 6. January 3 would end on 2
// * 3 + 3 = 9, past page 8, so it switches, and the note's Old Testament part starts at 9 - 2 = 7.
// The 736 pages spread over the 367 slots left give 2 a slot, so December 31 ends on 734 and 735 -
// 736 go to the note.
INSTANTIATE_TEST_SUITE_P(
    worked_examples, two_count_plans,
    testing::Values(
        testament_case{900, 300,
                       {"September 23, pages OT   892 -  894        September 24, pages OT   895 -  897        ",
                        "September 25, pages NT    1 -    3        September 26, pages NT    4 -    6        ",
                        "January  1, pages OT     1 -    4        January  2, pages OT     5 -    8        "},
                       "* Skip ahead on leap year and read pages, OT 897 - 900. "},
        testament_case{184, 184,
                       {"July  3, pages NT    1 -    1        July  4, pages NT    2 -    2        ",
                        "December 31, pages NT  184 -  184        "},
                       "* Skip ahead on leap year and read pages, . "},
        testament_case{8, 736,
                       {"January  1, pages OT     1 -    3        January  2, pages OT     4 -    6        ",
                        "January  3, pages NT    1 -    2        January  4, pages NT    3 -    4        ",
                        "December 31, pages NT  733 -  734        "},
                       "* Skip ahead on leap year and read pages, OT 7 - 8 and NT 735 - 736. "},
        testament_case{1, 1000,
                       {"January  1, pages NT    1 -    2        January  2, pages NT    3 -    5        ",
                        "December 31, pages NT  997 -  998        "},
                       "* Skip ahead on leap year and read pages,  NT 999 - 1000. "},
        testament_case{700, 700, {}, "* Skip ahead on leap year and read pages,  NT 698 - 700. "},
        testament_case{1, 368, {}, "* Skip ahead on leap year and read pages, OT 0 - 1 and NT 365 - 368. "},
        // The Old Testament runs out on the last day of the year.
        testament_case{1105, 2,
                       {"December 29, pages OT  1099 - 1101        December 30, pages OT  1102 - 1104        ",
                        "December 31, pages NT    1 -    2        "},
                       "* Skip ahead on leap year and read pages, OT 1104 - 1105. "},
        // Too few New Testament pages for the switch ever to come: the note has to
        // send the reader to all of it.
        testament_case{1000, 1, {"December 31, pages OT   998 -  999        "},
                       "* Skip ahead on leap year and read pages, OT 1000 - 1000 and NT 1 - 1. "},
        testament_case{30000, 50, {}, "* Skip ahead on leap year and read pages, OT 29970 - 30000 and NT 1 - 50. "}),
    [](const testing::TestParamInfo<testament_case>& pair) {
      return "old_" + std::to_string(pair.param.old_testament) + "_new_" + std::to_string(pair.param.new_testament);
    });

// June 24 is the 175th entry but the 176th slot, as April 31 is skipped. Its end page would be 3 *
// 176 + 175 = 703, reaching 700, while June 23 stops at 699. The switch day takes the new base of
// 3 without an extra page.
TEST(two_count_plan, the_switch_day_is_where_the_old_testament_runs_out) {
  const std::string text = plan_text(two_counts(700, 700));
  EXPECT_EQ(day_pages(text, "June 23").second, 699);
  EXPECT_EQ(day_pages(text, "June 24"), pages(1, 3));
  EXPECT_NE(text.find("June 23, pages OT "), std::string::npos);
  EXPECT_NE(text.find("June 24, pages NT "), std::string::npos);
}

TEST(two_count_plan, the_old_testament_labels_hold_through_30_day_months) {
  const std::string text = plan_text(two_counts(1500, 100));
  EXPECT_NE(text.find("April 30, pages OT "), std::string::npos);
  // A plain label followed by a padded number below 1000 leaves two spaces here, whereas the
  // testament labels put a letter after the first.
  EXPECT_EQ(text.find(", pages  "), std::string::npos);  // no unlabelled entry anywhere
}

}  // namespace
}  // namespace versewright
