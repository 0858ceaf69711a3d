// Structural invariants of the plan file over every count a user can type.
//
// The model below is a second statement of the reading plan's rules, written
// apart from the layout and sharing no code with it: the calendar and the slot
// grid, and the rules as a reader would state them ("the first NUM3 - NUM1
// listed days read one page more", "after an unlisted slot the next day starts
// NUM1 pages later", "the New Testament starts at page 1 on the first day whose
// combined end page reaches the last Old Testament page"). The produced text is
// read back field by field against it. Where the rules themselves are a formula
// (the note's first Old Testament page is the switch day's end page less one
// day's base), the model states the same formula, so it checks that the layout
// follows the rule, not that the rule is wise.
//
// VERSEWRIGHT_INVARIANT_STRIDE=k checks every k-th count and pair only, so the
// sanitizer build can run a fixed subset in reasonable time.

#include "plan/plan_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace versewright {
namespace {

// The model counts days and months with ints; this indexes its arrays with them.
template <typename Array>
constexpr auto& at(Array& array, int index) {
  return array[static_cast<std::size_t>(index)];
}

// ==== The calendar and the slot grid ====

constexpr int day_slots = 369;
constexpr int listed_days = 365;
constexpr int max_total = 32767;

struct month_info {
  std::string_view name;
  int entries;  // listed days; every month owns 31 slots except February's 28
};

constexpr std::array<month_info, 12> months{{
    {"January", 31}, {"February", 28}, {"March", 31},     {"April", 30},
    {"May", 31},     {"June", 30},     {"July", 31},      {"August", 31},
    {"September", 30}, {"October", 31}, {"November", 30}, {"December", 31},
}};

struct day_info {
  int month;             // 0..11
  int day;               // 1..31
  int slot;              // slots consumed before this day, unlisted ones included
  bool after_unlisted;   // the slot just before is a 30-day month's unlisted 31st
};

std::array<day_info, listed_days> make_days() {
  std::array<day_info, listed_days> days{};
  int i = 0;
  int slot = 0;
  bool pending_unlisted = false;
  for (int m = 0; m < 12; ++m) {
    for (int d = 1; d <= at(months, m).entries; ++d) {
      at(days, i++) = {m, d, slot++, pending_unlisted};
      pending_unlisted = false;
    }
    if (at(months, m).entries == 30) {
      ++slot;
      pending_unlisted = true;
    }
  }
  return days;
}

const std::array<day_info, listed_days> days = make_days();

// ==== What a plan must say ====

enum class label { none, old_testament, new_testament };

struct entry {
  int start = 0;
  int end = 0;
  label tag = label::none;
};

struct expected_plan {
  std::array<entry, listed_days> entries;
  bool marker = false;
  std::string note;  // without the trailing " " and line end
};

// One run of consecutive listed days sharing one spread: day `first` starts at
// page 1 and reads `base` pages; each later day starts right after the previous
// one's end page (one slot's base further when an unlisted slot lies between),
// and `extras` days in a row from day `extra_from` on read one page more.
void spread(expected_plan& plan, int first, int last, int base, int extras, int extra_from,
            label tag) {
  int previous_end = 0;
  for (int i = first; i <= last; ++i) {
    entry& e = at(plan.entries, i);
    e.start = i == first ? 1 : previous_end + 1 + (at(days, i).after_unlisted ? base : 0);
    const bool extra = i >= extra_from && i - extra_from < extras;
    e.end = e.start + base - 1 + (extra ? 1 : 0);
    e.tag = tag;
    previous_end = e.end;
  }
}

expected_plan expect_single(int total) {
  expected_plan plan;
  const int num1 = total / day_slots;
  const int num3 = total - num1 * day_slots;
  // A remainder above the base count hands out one page per day until only
  // NUM1 pages are left for the note; there are only 365 days to hand them to.
  const int extras = std::min(listed_days, std::max(0, num3 - num1));
  spread(plan, 0, listed_days - 1, num1, extras, 0, label::none);
  plan.marker = num3 != 0;
  if (plan.marker) {
    plan.note = "* Skip ahead on leap year and read pages " + std::to_string(total - num1 + 1) +
                " - " + std::to_string(total);
  }
  return plan;
}

// The note of a year whose Old Testament outlasts December 31: the reader still
// has its tail and the whole New Testament ahead.
std::string never_switched_note(int dec31_end, int old_count, int new_count) {
  return "* Skip ahead on leap year and read pages, OT " + std::to_string(dec31_end + 1) + " - " +
         std::to_string(old_count) + " and NT 1 - " + std::to_string(new_count) + ".";
}

expected_plan expect_pair(int old_count, int new_count) {
  // Until the switch the year is the single-count year of the combined total.
  expected_plan plan = expect_single(old_count + new_count);
  plan.marker = true;
  const int combined_base = (old_count + new_count) / day_slots;

  int switch_day = -1;
  for (int i = 0; i < listed_days; ++i) {
    at(plan.entries, i).tag = label::old_testament;
    if (at(plan.entries, i).end >= old_count) {
      switch_day = i;
      break;
    }
  }
  if (switch_day < 0) {
    plan.note = never_switched_note(plan.entries.back().end, old_count, new_count);
    return plan;
  }

  // From the switch day on, the New Testament is spread over the slots left,
  // that day's included; its extra pages go to the days after it.
  const int slots_left = day_slots - at(days, switch_day).slot;
  const int base = new_count / slots_left;
  const int remainder = new_count - base * slots_left;
  const int num6 = at(plan.entries, switch_day).end - combined_base;
  spread(plan, switch_day, listed_days - 1, base, std::max(0, remainder - base), switch_day + 1,
         label::new_testament);

  const int num7 = plan.entries.back().end;
  plan.note = "* Skip ahead on leap year and read pages, ";
  const bool old_part = old_count > num6;
  const bool new_part = new_count > num7;
  if (old_part) plan.note += "OT " + std::to_string(num6) + " - " + std::to_string(old_count);
  if (old_part && new_part) plan.note += " and";
  if (new_part) plan.note += " NT " + std::to_string(num7 + 1) + " - " + std::to_string(new_count);
  plan.note += ".";
  return plan;
}

// ==== Reading the text back ====

// What stands between the day number and the start page: ", pages" and the labels.
std::string_view pages_and_label(label tag) {
  switch (tag) {
    case label::none: return ", pages ";
    case label::old_testament: return ", pages OT  ";
    case label::new_testament: return ", pages NT ";
  }
  return {};
}

class reader {
 public:
  explicit reader(std::string_view text) : text_(text) { lines_.reserve(256); }

  // Empty when the text holds to every invariant; otherwise the first breach.
  std::string check(const expected_plan& plan) {
    if (!split_lines()) return failure_;
    int entry_index = 0;
    for (int m = 0; m < 12; ++m) {
      if (!line_is(" ", "the one-space line opening a month")) return failure_;
      const int entries = at(months, m).entries;
      for (int d = 1; d <= entries; d += 2) {
        if (!next_line()) return failure_;
        at_ = 0;
        const bool pair = d + 1 <= entries;
        if (!take_entry(at(plan.entries, entry_index++), m, d) || !take_gap(true)) return fail_here();
        if (pair) {
          if (!take_entry(at(plan.entries, entry_index++), m, d + 1)) return fail_here();
          if (!take_gap(at(months, m).entries != 28)) return fail_here();
        }
        if (at_ != line_.size()) return fail_here("text after the last entry of the line");
      }
      if (m == 1 && plan.marker && !line_is("February 29*", "the February 29 marker")) {
        return failure_;
      }
    }
    if (!line_is(plan.note + " ", "the leap-year note")) return failure_;
    if (!line_is("Or add these pages to December 31 reading.", "the closing line")) return failure_;
    if (line_index_ != lines_.size()) return describe_line(line_index_, "nothing after the closing line");
    return {};
  }

 private:
  // CR and LF only ever come as one CR LF pair, and the text ends with one.
  bool split_lines() {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* line_start = begin;
    while (line_start < end) {
      const void* found = std::memchr(line_start, '\n', static_cast<std::size_t>(end - line_start));
      const char* lf = found ? static_cast<const char*>(found) : end;
      const char* cr = static_cast<const char*>(
          std::memchr(line_start, '\r', static_cast<std::size_t>(lf - line_start)));
      if (lf == end) {
        failure_ = cr ? "lone CR at byte " + std::to_string(cr - begin)
                      : std::string("the text does not end with CR LF");
        return false;
      }
      if (cr == nullptr || cr != lf - 1) {
        failure_ = cr ? "lone CR at byte " + std::to_string(cr - begin)
                      : "lone LF at byte " + std::to_string(lf - begin);
        return false;
      }
      lines_.emplace_back(line_start, static_cast<std::size_t>(cr - line_start));
      line_start = lf + 1;
    }
    return true;
  }

  bool next_line() {
    if (line_index_ >= lines_.size()) {
      failure_ = "the text ends early after line " + std::to_string(line_index_);
      return false;
    }
    line_ = lines_[line_index_++];
    return true;
  }

  bool line_is(std::string_view expected, std::string_view what) {
    if (!next_line()) return false;
    if (line_ != expected) {
      failure_ = describe_line(line_index_ - 1,
                               std::string(what) + " \"" + std::string(expected) + "\"");
      return false;
    }
    return true;
  }

  std::string describe_line(std::size_t index, const std::string& expected) const {
    std::string got = index < lines_.size() ? std::string(lines_[index]) : "<no line>";
    return "line " + std::to_string(index + 1) + ": expected " + expected + ", got \"" + got + "\"";
  }

  std::string fail_here(const std::string& why = {}) {
    return describe_line(line_index_ - 1,
                         (why.empty() ? wanted_text() : why) + " at column " + std::to_string(at_ + 1));
  }

  // Literals here are a few bytes long; a plain loop beats a library call.
  bool take(std::string_view literal) {
    if (line_.size() - at_ < literal.size()) return false;
    const char* p = line_.data() + at_;
    for (std::size_t i = 0; i < literal.size(); ++i)
      if (p[i] != literal[i]) return false;
    at_ += literal.size();
    return true;
  }

  // A number right-aligned in `width` columns, written whole when wider.
  bool take_field(int width, int expected) {
    std::size_t spaces = 0;
    while (at_ + spaces < line_.size() && line_[at_ + spaces] == ' ') ++spaces;
    std::size_t digits = 0;
    long value = 0;
    while (at_ + spaces + digits < line_.size() && digits < 9) {
      const char ch = line_[at_ + spaces + digits];
      if (ch < '0' || ch > '9') break;
      value = value * 10 + (ch - '0');
      ++digits;
    }
    if (digits == 0 || (digits > 1 && line_[at_ + spaces] == '0')) return false;
    const std::size_t pad = width > static_cast<int>(digits) ? static_cast<std::size_t>(width) - digits : 0;
    if (spaces != pad || value != expected) return false;
    at_ += spaces + digits;
    return true;
  }

  bool take_entry(const entry& e, int month, int day) {
    wanted_ = wanted::entry;
    entry_ = &e;
    month_ = month;
    day_ = day;
    return take(at(months, month).name) && take(" ") && take_field(2, day) &&
           take(pages_and_label(e.tag)) && take_field(4, e.start) && take(" - ") &&
           take_field(4, e.end);
  }

  bool take_gap(bool gap) {
    wanted_ = gap ? wanted::gap : wanted::no_gap;
    return !gap || take("        ");
  }

  // Spelled out only when something is wrong, so a good plan costs no strings.
  std::string wanted_text() const {
    switch (wanted_) {
      case wanted::entry:
        return std::string(at(months, month_).name) + " " + std::to_string(day_) +
               label_name(entry_->tag) + " pages " + std::to_string(entry_->start) + " - " +
               std::to_string(entry_->end);
      case wanted::gap: return "an eight-space gap";
      case wanted::no_gap: return "no gap after February's even day";
    }
    return {};
  }

  static std::string label_name(label tag) {
    switch (tag) {
      case label::none: return "";
      case label::old_testament: return " (OT label)";
      case label::new_testament: return " (NT label)";
    }
    return {};
  }

  std::string_view text_;
  std::vector<std::string_view> lines_;
  std::size_t line_index_ = 0;
  std::string_view line_;
  std::size_t at_ = 0;
  enum class wanted { entry, gap, no_gap } wanted_ = wanted::entry;
  const entry* entry_ = nullptr;
  int month_ = 0;
  int day_ = 0;
  std::string failure_;
};

// ==== Running them all ====

int stride() {
  const char* value = std::getenv("VERSEWRIGHT_INVARIANT_STRIDE");
  if (value == nullptr) return 1;
  const int k = std::atoi(value);
  return k > 0 ? k : 1;
}

// Reports at most a handful of breaches per test, so one fault does not flood the log.
class breach_log {
 public:
  // `first` and `second` name the counts in the report (second 0 for a single count).
  void check(const plan_counts& counts, const expected_plan& plan, int first, int second = 0) {
    format_plan(counts, text_);
    ++checked_;
    if (reported_ >= 5) return;
    std::string failure = reader(text_).check(plan);
    if (failure.empty() && text_.size() > max_plan_bytes) {
      failure = std::to_string(text_.size()) + " bytes, more than the " + std::to_string(max_plan_bytes) +
                " the buffer is sized for";
    }
    if (failure.empty()) return;
    ++reported_;
    if (second == 0) {
      ADD_FAILURE() << "total " << first << ": " << failure;
    } else {
      ADD_FAILURE() << "counts " << first << " and " << second << ": " << failure;
    }
  }
  long checked() const { return checked_; }

 private:
  std::string text_;
  long checked_ = 0;
  int reported_ = 0;
};

constexpr int shards = 4;

class single_count_shard : public testing::TestWithParam<int> {};

TEST_P(single_count_shard, every_total_holds_to_the_layout_and_slot_rules) {
  const int step = stride();
  breach_log log;
  for (int total = 1 + GetParam() * step; total <= max_total; total += step * shards) {
    log.check(single_count(static_cast<std::int16_t>(total)), expect_single(total), total);
  }
  if (GetParam() == 0 && (max_total - 1) % step != 0) {
    log.check(single_count(max_total), expect_single(max_total), max_total);
  }
  EXPECT_GT(log.checked(), 0);
}

std::string shard_name(const testing::TestParamInfo<int>& shard) { return "shard_" + std::to_string(shard.param); }

INSTANTIATE_TEST_SUITE_P(plan_invariants, single_count_shard, testing::Range(0, shards), shard_name);

constexpr int small_pair_limit = 800;

class small_pair_shard : public testing::TestWithParam<int> {};

TEST_P(small_pair_shard, every_pair_up_to_800_switches_and_notes_by_the_rules) {
  const int step = stride();
  breach_log log;
  long index = 0;
  for (int old_count = 1; old_count <= small_pair_limit; ++old_count) {
    for (int new_count = 1; new_count <= small_pair_limit; ++new_count, ++index) {
      if (index % (step * shards) != GetParam() * step) continue;
      log.check(two_counts(static_cast<std::int16_t>(old_count), static_cast<std::int16_t>(new_count)),
                expect_pair(old_count, new_count), old_count, new_count);
    }
  }
  EXPECT_GT(log.checked(), 0);
}

INSTANTIATE_TEST_SUITE_P(plan_invariants, small_pair_shard, testing::Range(0, shards), shard_name);

// One million pairs with a sum a count can hold. Every shard draws the same
// sequence and checks its own share, so the pairs do not depend on the shard
// count. The mapping from raw draws to counts is spelled out here rather than
// left to a library distribution, whose results differ between libraries.
constexpr long random_pairs = 1'000'000;

std::pair<int, int> draw_pair(std::mt19937_64& rng) {
  for (;;) {
    const std::uint64_t raw = rng();
    int old_count;
    int new_count;
    if (raw & 1) {
      // Uniform over all pairs.
      old_count = 1 + static_cast<int>((raw >> 1) % max_total);
      new_count = 1 + static_cast<int>((raw >> 17) % max_total);
    } else {
      // Each count of a random magnitude, so small and lopsided pairs come up often.
      const int old_bits = 1 + static_cast<int>((raw >> 1) % 15);
      const int new_bits = 1 + static_cast<int>((raw >> 5) % 15);
      old_count = 1 + static_cast<int>((raw >> 9) % (1u << old_bits));
      new_count = 1 + static_cast<int>((raw >> 25) % (1u << new_bits));
    }
    if (old_count + new_count <= max_total) return {old_count, new_count};
  }
}

class random_pair_shard : public testing::TestWithParam<int> {};

TEST_P(random_pair_shard, a_million_random_pairs_switch_and_note_by_the_rules) {
  const int step = stride();
  std::mt19937_64 rng(20240915);
  breach_log log;
  for (long i = 0; i < random_pairs; ++i) {
    const auto [old_count, new_count] = draw_pair(rng);
    if (i % (step * shards) != GetParam() * step) continue;
    log.check(two_counts(static_cast<std::int16_t>(old_count), static_cast<std::int16_t>(new_count)),
              expect_pair(old_count, new_count), old_count, new_count);
  }
  EXPECT_GT(log.checked(), 0);
}

INSTANTIATE_TEST_SUITE_P(plan_invariants, random_pair_shard, testing::Range(0, shards), shard_name);

// The model itself, pinned to figures worked out by hand, so a slip in the
// checker cannot make every plan look right.
TEST(plan_invariant_model, agrees_with_hand_worked_years) {
  const expected_plan p1200 = expect_single(1200);
  EXPECT_EQ(p1200.entries[0].start, 1);
  EXPECT_EQ(p1200.entries[0].end, 4);
  EXPECT_EQ(p1200.entries[119].end, 450);    // April 30
  EXPECT_EQ(p1200.entries[120].start, 454);  // May 1, after April's unlisted slot
  EXPECT_EQ(p1200.entries.back().start, 1195);
  EXPECT_EQ(p1200.entries.back().end, 1197);
  EXPECT_EQ(p1200.note, "* Skip ahead on leap year and read pages 1198 - 1200");

  const expected_plan p100 = expect_single(100);
  EXPECT_EQ(p100.entries[99].end, 100);
  EXPECT_EQ(p100.entries[100].start, 101);
  EXPECT_EQ(p100.entries.back().end, 100);
  EXPECT_EQ(p100.note, "* Skip ahead on leap year and read pages 101 - 100");

  const expected_plan p737 = expect_single(737);
  EXPECT_EQ(p737.entries.back().start, 733);
  EXPECT_EQ(p737.entries.back().end, 734);
  EXPECT_TRUE(expect_single(738).note.empty());
  EXPECT_FALSE(expect_single(738).marker);

  const expected_plan p900 = expect_pair(900, 300);
  EXPECT_EQ(p900.entries[266].tag, label::old_testament);  // September 24
  EXPECT_EQ(p900.entries[266].end, 897);
  EXPECT_EQ(p900.entries[267].tag, label::new_testament);  // September 25
  EXPECT_EQ(p900.entries[267].start, 1);
  EXPECT_EQ(p900.entries[267].end, 3);
  EXPECT_EQ(p900.note, "* Skip ahead on leap year and read pages, OT 897 - 900.");

  const expected_plan p8 = expect_pair(8, 736);
  EXPECT_EQ(p8.entries[1].end, 6);
  EXPECT_EQ(p8.entries[2].tag, label::new_testament);
  EXPECT_EQ(p8.entries[2].end, 2);
  EXPECT_EQ(p8.entries.back().start, 733);
  EXPECT_EQ(p8.entries.back().end, 734);

  const expected_plan p184 = expect_pair(184, 184);
  EXPECT_EQ(p184.entries[183].tag, label::new_testament);  // July 3
  EXPECT_EQ(p184.entries[183].start, 1);
  EXPECT_EQ(p184.entries.back().end, 184);

  EXPECT_EQ(expect_pair(184, 184).note, "* Skip ahead on leap year and read pages, .");
  EXPECT_EQ(expect_pair(8, 736).note,
            "* Skip ahead on leap year and read pages, OT 7 - 8 and NT 735 - 736.");
  EXPECT_EQ(expect_pair(1, 1000).note, "* Skip ahead on leap year and read pages,  NT 999 - 1000.");
  EXPECT_EQ(expect_pair(700, 700).note, "* Skip ahead on leap year and read pages,  NT 698 - 700.");
  EXPECT_EQ(expect_pair(1, 368).note,
            "* Skip ahead on leap year and read pages, OT 0 - 1 and NT 365 - 368.");
  EXPECT_EQ(expect_pair(1000, 1).note,
            "* Skip ahead on leap year and read pages, OT 1000 - 1000 and NT 1 - 1.");
}

// The checker must see a fault: a plan with one page number changed, a lone LF,
// a missing gap or trailing text is caught.
TEST(plan_invariant_model, catches_a_damaged_plan) {
  const std::string good = plan_text(single_count(1200));
  ASSERT_EQ(reader(good).check(expect_single(1200)), "");

  std::string wrong_page = good;
  wrong_page.replace(wrong_page.find("pages    5 -    8"), 17, "pages    5 -    9");
  EXPECT_NE(reader(wrong_page).check(expect_single(1200)), "");

  std::string lone_lf = good;
  lone_lf.erase(lone_lf.find("\r\n"), 1);
  EXPECT_NE(reader(lone_lf).check(expect_single(1200)), "");

  std::string no_gap = good;
  no_gap.erase(no_gap.find("        January  2"), 1);
  EXPECT_NE(reader(no_gap).check(expect_single(1200)), "");

  EXPECT_NE(reader(good + "\r\n").check(expect_single(1200)), "");
  EXPECT_NE(reader(good).check(expect_single(1201)), "");
  EXPECT_NE(reader(plan_text(two_counts(900, 300))).check(expect_pair(900, 299)), "");
}

}  // namespace
}  // namespace versewright
