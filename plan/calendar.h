#pragma once
// The fixed calendar of the reading plan: twelve months, their names and how many
// dated entries each one lists.

#include <array>
#include <string_view>

namespace versewright {

enum class month_kind { long_month, short_month, february };  // 31, 30 and 28 entries

struct month {
  std::string_view name;
  month_kind kind;
};

inline constexpr std::array<month, 12> calendar{{
    {"January", month_kind::long_month},    {"February", month_kind::february},
    {"March", month_kind::long_month},      {"April", month_kind::short_month},
    {"May", month_kind::long_month},        {"June", month_kind::short_month},
    {"July", month_kind::long_month},       {"August", month_kind::long_month},
    {"September", month_kind::short_month}, {"October", month_kind::long_month},
    {"November", month_kind::short_month},  {"December", month_kind::long_month},
}};

constexpr int entries_in(month_kind kind) {
  return kind == month_kind::long_month ? 31 : kind == month_kind::short_month ? 30 : 28;
}

// Every month owns 31 day slots except February's 28: the 30-day months each carry
// an unlisted 31st slot, which is why the pages are divided by 369 and not by 365.
inline constexpr int day_slots = 369;

constexpr int listed_days() {
  int days = 0;
  for (const month& m : calendar) days += entries_in(m.kind);
  return days;
}

constexpr std::size_t longest_month_name() {
  std::size_t longest = 0;
  for (const month& m : calendar) longest = m.name.size() > longest ? m.name.size() : longest;
  return longest;
}

static_assert(listed_days() == 365);

}  // namespace versewright
