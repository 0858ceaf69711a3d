#include "plan/plan_text.h"

#include <array>
#include <cstring>
#include <string_view>

namespace versewright {

namespace {

// ==== Calendar ====

enum class month_kind { long_month, short_month, february };  // 31, 30 and 28 entries

struct month {
  std::string_view name;
  month_kind kind;
};

constexpr std::array<month, 12> calendar{{
    {"January", month_kind::long_month},   {"February", month_kind::february},
    {"March", month_kind::long_month},     {"April", month_kind::short_month},
    {"May", month_kind::long_month},       {"June", month_kind::short_month},
    {"July", month_kind::long_month},      {"August", month_kind::long_month},
    {"September", month_kind::short_month}, {"October", month_kind::long_month},
    {"November", month_kind::short_month}, {"December", month_kind::long_month},
}};

constexpr int entries_in(month_kind kind) {
  return kind == month_kind::long_month ? 31 : kind == month_kind::short_month ? 30 : 28;
}

// Every month owns 31 slots except February's 28: the 30-day months each carry an
// unlisted 31st slot, which is why every division is by 369 and not by 365.
constexpr int day_slots = 369;

// ==== Text output ====

// A short piece of text kept in a fixed 16-byte block, so it can be copied as one
// block whatever its length; the cursor then moves on by the real length only.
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

// Appends into a buffer sized once for the largest possible year, so building the
// text costs no reallocation and no formatted-I/O machinery. A year is some 1500
// tiny pieces, so each copy has to be a handful of instructions.
class text_sink {
 public:
  // Room the block copies may write past the end of the text proper.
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

  // A day of the month, right-aligned in two columns.
  void put_day(int day) {
    at_[0] = day < 10 ? ' ' : static_cast<char>('0' + day / 10);
    at_[1] = static_cast<char>('0' + day % 10);
    at_ += 2;
  }

  // The number right-aligned in `width` columns; wider numbers are written whole.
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
    char digits[12];
    char* end = digits + sizeof digits;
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

constexpr char gap[] = "        ";  // eight spaces after an entry

// Largest year: 365 entries of at most 47 bytes plus the month, marker and note lines.
constexpr std::size_t max_plan_bytes = 20000;

// The testament labels, and the three ways ", pages" can read with them.
constexpr std::string_view old_label = " OT ";
constexpr std::string_view new_label = " NT ";
constexpr piece pages_plain = make_piece(", pages ");
constexpr piece pages_old = make_piece(", pages OT  ");
constexpr piece pages_new = make_piece(", pages NT ");

const piece& pages_with(std::string_view NAMEOT, std::string_view NAMENT) {
  if (NAMENT == new_label) return pages_new;
  return NAMEOT == old_label ? pages_old : pages_plain;
}

// ==== The year ====

plan_outcome build(const plan_counts& counts, text_sink& out) {
  const std::int16_t CHOICE1 = counts.CHOICE1;
  const std::int16_t NUMNT = counts.NUMNT;
  const std::int16_t NUMOT2 = counts.NUMOT2;
  std::int16_t NUMOT = counts.NUMOT;
  std::int16_t SWITCH = counts.SWITCH;

  std::int16_t NUM1 = static_cast<std::int16_t>(CHOICE1 / day_slots);
  std::int16_t NUM3 = static_cast<std::int16_t>(CHOICE1 - NUM1 * day_slots);
  std::int16_t TOOL1 = NUM1 < NUM3 ? NUM3 : 0;
  std::int16_t TOOL2 = 0;
  std::int16_t TOOL3 = 0;
  std::int16_t LOOP1 = 0;
  std::int16_t TOLL = 0;
  std::int16_t NUM6 = 0;
  std::int16_t NUM7 = 0;
  enum class note { none, testament, single_range } OKK = note::none;
  std::string_view NAMEOT = "";
  std::string_view NAMENT = " ";
  plan_outcome outcome;

  for (std::size_t MONTHS = 0; MONTHS < calendar.size(); ++MONTHS) {
    const piece MO = make_piece(calendar[MONTHS].name);
    const month_kind kind = calendar[MONTHS].kind;
    const bool december = MONTHS == calendar.size() - 1;
    const int entries = entries_in(kind);
    out.put(" ");
    out.put_line_end();

    for (int X = 1; X <= entries; ++X) {
      const bool last_day_of_year = december && X == entries;

      // One page more while the extra-page budget lasts; after that the start
      // page has to step over the previous end page by itself.
      if (NUM1 < TOOL1) {
        ++TOOL2;
        --TOOL1;
      } else {
        TOOL3 = 1;
      }

      // Testament hook: labels, and the day the Old Testament runs out.
      if (kind == month_kind::long_month && !last_day_of_year && SWITCH == 1) NAMEOT = old_label;
      if (SWITCH == 1 && NUMOT <= NUM1 * (LOOP1 + 1) + TOOL2 && (NUMOT != 0 || NUMNT > 0)) {
        NAMENT = new_label;
        NUMOT = -1;
        NAMEOT = "";
        NUM6 = static_cast<std::int16_t>(NUM1 * (LOOP1 + 1) + TOOL2 - NUM1);
        // The New Testament is spread over the slots that remain, today's included.
        NUM1 = static_cast<std::int16_t>(NUMNT / (day_slots - LOOP1));
        NUM3 = static_cast<std::int16_t>(NUMNT - NUM1 * (day_slots - LOOP1));
        outcome.switched = true;
        LOOP1 = 0;
        TOOL2 = 0;
        TOOL3 = 0;
        TOOL1 = 0;
        if (NUM1 < NUM3) TOOL1 = NUM3;
        TOLL = 1;
        SWITCH = 0;
      }
      if (TOLL == 1) TOOL3 = 1;

      const int start_page = MONTHS == 0 && X == 1 ? 1 : NUM1 * LOOP1 + TOOL2 + TOOL3;
      const int end_page = NUM1 * (LOOP1 + 1) + TOOL2;

      out.put(MO);
      out.put(" ");
      out.put_day(X);
      out.put(pages_with(NAMEOT, NAMENT));
      out.put_number(start_page, 4);
      out.put(" - ");
      out.put_number(end_page, 4);
      const bool even = X % 2 == 0;
      if (kind != month_kind::february || !even) out.put(gap);
      if (even || X == 31) out.put_line_end();

      if (last_day_of_year) {
        NUM7 = static_cast<std::int16_t>(end_page);
        if (OKK == note::single_range) {
          out.put("* Skip ahead on leap year and read pages ");
          out.put_number(CHOICE1 - NUM1 + 1);
          out.put(" - ");
          out.put_number(CHOICE1);
        } else if (OKK == note::testament && SWITCH == 1) {
          // The New Testament never started: the reader still has the Old
          // Testament's tail and all of the New Testament ahead.
          out.put("* Skip ahead on leap year and read pages, OT ");
          out.put_number(NUM7 + 1);
          out.put(" - ");
          out.put_number(NUMOT2);
          out.put(" and NT 1 - ");
          out.put_number(NUMNT);
          out.put(".");
        } else if (OKK == note::testament) {
          out.put("* Skip ahead on leap year and read pages, ");
          if (NUMOT2 > NUM6) {
            out.put("OT ");
            out.put_number(NUM6);
            out.put(" - ");
            out.put_number(NUMOT2);
          }
          if (NUMNT > NUM7 && NUMOT2 > NUM6) out.put(" and");
          if (NUMNT > NUM7) {
            out.put(" NT ");
            out.put_number(NUM7 + 1);
            out.put(" - ");
            out.put_number(NUMNT);
          }
          out.put(".");
        }
        out.put(" ");
        out.put_line_end();
        out.put("Or add these pages to December 31 reading.");
        out.put_line_end();
      }

      if (TOLL == 1) {
        TOOL3 = 0;
        TOLL = 0;
      }
      if (!last_day_of_year) ++LOOP1;
    }

    if (kind == month_kind::short_month) ++LOOP1;  // the unlisted 31st slot
    if (kind == month_kind::february) {
      if (NUMNT > 0) {
        out.put("February 29*");
        out.put_line_end();
        OKK = note::testament;
      }
      if (NUM3 > 0 && NUMNT == 0) {
        out.put("February 29*");
        out.put_line_end();
        OKK = note::single_range;
      }
    }
  }
  return outcome;
}

}  // namespace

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
  counts.NUMOT2 = old_testament;
  counts.SWITCH = 1;
  return counts;
}

plan_outcome write_plan(const plan_counts& counts, std::string& text) {
  text.resize(max_plan_bytes + text_sink::slack);
  text_sink out(text.data());
  const plan_outcome outcome = build(counts, out);
  text.resize(out.size());
  return outcome;
}

std::string plan_text(const plan_counts& counts) {
  std::string text;
  write_plan(counts, text);
  return text;
}

}  // namespace versewright
