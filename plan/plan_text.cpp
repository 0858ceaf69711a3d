#include "plan/plan_text.h"

#include <algorithm>
#include <string_view>

#include "plan/calendar.h"
#include "plan/text_sink.h"

namespace versewright {

namespace {

// ==== The fixed texts ====

constexpr std::string_view month_opening = " \r\n";  // a line holding one space opens every month
constexpr std::string_view range_dash = " - ";
constexpr char entry_gap[] = "        ";  // eight spaces after an entry
constexpr std::string_view leap_day_marker = "February 29*\r\n";
constexpr std::string_view single_note = "* Skip ahead on leap year and read pages ";
constexpr std::string_view testament_note = "* Skip ahead on leap year and read pages, ";
constexpr std::string_view old_part = "OT ";
constexpr std::string_view and_part = " and";
constexpr std::string_view new_part = " NT ";
constexpr std::string_view never_switched_note = "* Skip ahead on leap year and read pages, OT ";
constexpr std::string_view never_switched_new_part = " and NT 1 - ";
constexpr std::string_view note_end = ".";
constexpr std::string_view note_line_end = " \r\n";
constexpr std::string_view closing_line = "Or add these pages to December 31 reading.\r\n";

// ", pages" with the testament labels as they stand together before the start page:
// none when the pages run straight through, " OT " until the switch, " NT " after.
constexpr std::string_view pages_plain_text = ", pages ";
constexpr std::string_view pages_old_text = ", pages OT  ";
constexpr std::string_view pages_new_text = ", pages NT ";

// A piece is copied as one 16-byte block; a longer text would be cut short.
consteval piece checked_piece(std::string_view text) {
  if (text.size() > sizeof(piece::bytes)) throw "text too long for one piece";
  return make_piece(text);
}

constexpr piece pages_plain = checked_piece(pages_plain_text);
constexpr piece pages_old = checked_piece(pages_old_text);
constexpr piece pages_new = checked_piece(pages_new_text);

// ==== The largest year ====
// Every entry at its widest (the longest month name and label, both page numbers
// at the most digits put_number can write, the gap and a line end), the month
// openings, the marker and the longest of the three notes.

constexpr std::size_t widest_entry = longest_month_name() + 1 + 2 +
                                     std::max({pages_plain_text.size(), pages_old_text.size(), pages_new_text.size()}) +
                                     widest_number + range_dash.size() + widest_number + sizeof entry_gap - 1 + 2;

constexpr std::size_t longest_note =
    std::max({single_note.size() + widest_number + range_dash.size() + widest_number,
              testament_note.size() + old_part.size() + widest_number + range_dash.size() + widest_number +
                  and_part.size() + new_part.size() + widest_number + range_dash.size() + widest_number +
                  note_end.size(),
              never_switched_note.size() + widest_number + range_dash.size() + widest_number +
                  never_switched_new_part.size() + widest_number + note_end.size()});

constexpr std::size_t largest_year = calendar.size() * month_opening.size() +
                                     static_cast<std::size_t>(listed_days()) * widest_entry +
                                     leap_day_marker.size() + longest_note + note_line_end.size() +
                                     closing_line.size();

// ==== The year ====

// Lays out one year. The state is the plan's own running arithmetic, under the
// names the plan's rules give it; nothing outlives one call of format_plan.
class year_layout {
 public:
  year_layout(const plan_counts& counts, text_sink& out)
      : out_(out),
        CHOICE1(counts.CHOICE1),
        NUMNT(counts.NUMNT),
        NUMOT(counts.NUMOT),
        NUMOT2(counts.NUMOT),
        SWITCH(counts.two_testaments() ? 1 : 0),
        pages_label_(counts.two_testaments() ? &pages_old : &pages_plain) {
    NUM1 = static_cast<std::int16_t>(CHOICE1 / day_slots);
    NUM3 = static_cast<std::int16_t>(CHOICE1 - NUM1 * day_slots);
    // A remainder that does not exceed the per-day count is not handed out at all.
    TOOL1 = NUM1 < NUM3 ? NUM3 : std::int16_t{0};
  }

  plan_outcome run() {
    for (std::size_t m = 0; m < calendar.size(); ++m) month_block(calendar[m], m + 1 == calendar.size());
    return outcome_;
  }

 private:
  void month_block(const month& MO, bool december) {
    out_.put(month_opening);
    const piece name = make_piece(MO.name);
    const int entries = entries_in(MO.kind);
    for (int X = 1; X <= entries; ++X) day_step(name, MO.kind, X, december && X == entries);
    if (MO.kind == month_kind::short_month) ++LOOP1;  // the unlisted 31st slot
    if (MO.kind == month_kind::february) february_29_rule();
  }

  void day_step(const piece& MO, month_kind kind, int X, bool last_day_of_year) {
    // One page more while the extra-page budget lasts; after that the start page
    // has to step over the previous end page by itself.
    if (NUM1 < TOOL1) {
      ++TOOL2;
      --TOOL1;
    } else {
      TOOL3 = 1;
    }
    // The day whose end page reaches the last Old Testament page starts the New.
    if (SWITCH == 1 && NUMOT <= NUM1 * (LOOP1 + 1) + TOOL2) switch_day();

    const int start_page = NUM1 * LOOP1 + TOOL2 + TOOL3;
    const int end_page = NUM1 * (LOOP1 + 1) + TOOL2;
    entry(MO, kind, X, start_page, end_page);

    if (last_day_of_year) {
      NUM7 = static_cast<std::int16_t>(end_page);
      leap_year_note();
    }
    if (TOLL == 1) {
      TOOL3 = 0;
      TOLL = 0;
    }
    if (!last_day_of_year) ++LOOP1;
  }

  // The New Testament is spread afresh over the slots that remain, today's
  // included, and today reads from its page 1.
  void switch_day() {
    pages_label_ = &pages_new;
    NUMOT = -1;
    NUM6 = static_cast<std::int16_t>(NUM1 * (LOOP1 + 1) + TOOL2 - NUM1);
    NUM1 = static_cast<std::int16_t>(NUMNT / (day_slots - LOOP1));
    NUM3 = static_cast<std::int16_t>(NUMNT - NUM1 * (day_slots - LOOP1));
    LOOP1 = 0;
    TOOL2 = 0;
    TOOL1 = NUM1 < NUM3 ? NUM3 : std::int16_t{0};
    TOOL3 = 1;
    TOLL = 1;
    SWITCH = 0;
    outcome_.switched = true;
  }

  void entry(const piece& MO, month_kind kind, int X, int start_page, int end_page) {
    out_.put(MO);
    out_.put(" ");
    out_.put_day(X);
    out_.put(*pages_label_);
    out_.put_number(start_page, 4);
    out_.put(range_dash);
    out_.put_number(end_page, 4);
    // Two days share a line; the 31st stands alone, and February's even days
    // end their line without the gap.
    const bool even = X % 2 == 0;
    if (kind != month_kind::february || !even) out_.put(entry_gap);
    if (even || X == 31) out_.put_line_end();
  }

  // The marker tells the reader where a leap year's extra day goes.
  void february_29_rule() {
    if (NUMNT > 0) {
      out_.put(leap_day_marker);
      OKK = note::testament;
    } else if (NUM3 > 0) {
      out_.put(leap_day_marker);
      OKK = note::single_range;
    }
  }

  void leap_year_note() {
    if (OKK == note::single_range) {
      // Always the last NUM1 pages of the count, whatever December 31 ended on.
      out_.put(single_note);
      range(CHOICE1 - NUM1 + 1, CHOICE1);
    } else if (OKK == note::testament && SWITCH == 1) {
      // The New Testament never started: the reader still has the Old Testament's
      // tail and all of the New Testament ahead.
      out_.put(never_switched_note);
      range(NUM7 + 1, NUMOT2);
      out_.put(never_switched_new_part);
      out_.put_number(NUMNT);
      out_.put(note_end);
    } else if (OKK == note::testament) {
      out_.put(testament_note);
      if (NUMOT2 > NUM6) {
        out_.put(old_part);
        range(NUM6, NUMOT2);
      }
      if (NUMNT > NUM7 && NUMOT2 > NUM6) out_.put(and_part);
      if (NUMNT > NUM7) {
        out_.put(new_part);
        range(NUM7 + 1, NUMNT);
      }
      out_.put(note_end);
    }
    out_.put(note_line_end);
    out_.put(closing_line);
  }

  void range(int first, int last) {
    out_.put_number(first);
    out_.put(range_dash);
    out_.put_number(last);
  }

  text_sink& out_;
  plan_outcome outcome_;

  const std::int16_t CHOICE1;
  const std::int16_t NUMNT;
  std::int16_t NUMOT;         // -1 once the switch has happened
  const std::int16_t NUMOT2;  // the Old Testament count, unchanged, for the note
  std::int16_t SWITCH;        // 1 while the switch to the New Testament is pending
  std::int16_t NUM1 = 0;      // base pages per day slot
  std::int16_t NUM3 = 0;      // remainder pages
  std::int16_t TOOL1 = 0;     // extra-page budget
  std::int16_t TOOL2 = 0;     // extra pages handed out so far
  std::int16_t TOOL3 = 0;     // start-page adjustment, 0 or 1
  std::int16_t LOOP1 = 0;     // day slots consumed so far
  std::int16_t TOLL = 0;      // 1 on the switch day only
  std::int16_t NUM6 = 0;      // first Old Testament page of the note, set at the switch
  std::int16_t NUM7 = 0;      // December 31's end page
  enum class note { none, testament, single_range } OKK = note::none;
  const piece* pages_label_;  // ", pages" with the labels in force
};

}  // namespace

const std::size_t max_plan_bytes = largest_year;

plan_counts single_count(std::int16_t total) {
  plan_counts counts;
  counts.CHOICE1 = total;
  return counts;
}

plan_counts two_counts(std::int16_t old_testament, std::int16_t new_testament) {
  plan_counts counts;
  counts.CHOICE1 = static_cast<std::int16_t>(old_testament + new_testament);
  counts.NUMOT = old_testament;
  counts.NUMNT = new_testament;
  return counts;
}

plan_outcome format_plan(const plan_counts& counts, std::string& text) {
  text.resize(largest_year + text_sink::slack);
  text_sink out(text.data());
  const plan_outcome outcome = year_layout(counts, out).run();
  text.resize(out.size());
  return outcome;
}

std::string plan_text(const plan_counts& counts) {
  std::string text;
  format_plan(counts, text);
  return text;
}

}  // namespace versewright
