/*
 * Compares an emulated terminal screen, or the recorded output of a whole run, with what a test
 * expects, and returns at the first mismatch. The screen checks read text, colours and the cursor
 * from one vt_screen; most failures pass through fail_with_screen, so they carry a dump of that
 * screen. every_screen_legible instead feeds a session's byte log into two fresh terminals and
 * applies legible and all_black at chosen offsets. The launch option builders prepare runs. A
 * global test environment, registered at static initialisation, ends the process before the first
 * test when the program is not there.
 */
#include "screen_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

namespace e2e {

namespace {

::testing::AssertionResult fail_with_screen(const vt_screen& screen, const std::string& what) {
  return ::testing::AssertionFailure() << what << "\nscreen:\n" << screen.dump();
}

// Block letters of one group: columns blank in all seven rows split the letters.
::testing::AssertionResult block_word(const vt_screen& screen, int first_row, std::string_view word, int credit_row,
                                      int credit_col) {
  // One flag per column, shared by the seven rows: a column inked in a single row counts as inked,
  // so only a column blank in all of them separates two letters.
  std::vector<bool> inked(static_cast<std::size_t>(screen.cols()), false);
  for (int row = first_row; row < first_row + 7; ++row) {
    const std::string text = screen.line(row);
    // On the credit's row only the columns left of the credit belong to the letters; without this
    // cut its red text would be taken for letter cells. A credit_row of -1 matches no row, so the
    // whole line is read.
    const int end = row == credit_row ? credit_col : static_cast<int>(text.size());
    if (text.empty()) return fail_with_screen(screen, "block row " + std::to_string(row) + " is empty");
    if (text.size() > 79) return fail_with_screen(screen, "block row " + std::to_string(row) + " exceeds 79 columns");
    for (int col = 0; col < end && col < static_cast<int>(text.size()); ++col) {
      if (text[static_cast<std::size_t>(col)] == ' ') continue;
      inked[static_cast<std::size_t>(col)] = true;
      if (screen.color_at(row, col) != ansi::light_blue) {
        return fail_with_screen(screen, "letter cell " + std::to_string(row) + "," + std::to_string(col) +
                                            " is not light blue but " + std::to_string(screen.color_at(row, col)));
      }
    }
  }
  // Runs of inked columns are the letters.
  std::vector<std::pair<int, int>> letters;
  // Each run is kept half-open as {first, one past last}. Ink in columns 0-5 and 8-13 gives {0,6}
  // and {8,14}: at column 8 the last run's end is 6, so a new one starts. The width is then 6 and
  // the gap 8 - 6 = 2.
  for (int col = 0; col < screen.cols(); ++col) {
    if (!inked[static_cast<std::size_t>(col)]) continue;
    if (letters.empty() || letters.back().second != col) letters.push_back({col, col});
    letters.back().second = col + 1;
  }
  // This has to come before the loop below, which uses the same index for letters and word; equal
  // sizes keep word[i] in range. An empty word would pass here with no ink and leave
  // letters.front() without an element, so word must not be empty.
  if (letters.size() != word.size()) {
    return fail_with_screen(screen, "expected " + std::to_string(word.size()) + " letters of " + std::string(word) +
                                        " from row " + std::to_string(first_row) + ", found " +
                                        std::to_string(letters.size()));
  }
  if (letters.front().first != 0) return fail_with_screen(screen, std::string(word) + " does not start in column 1");
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto [from, to] = letters[i];
    if (to - from < 5 || to - from > 7) {
      return fail_with_screen(screen, std::string("letter ") + word[i] + " is " + std::to_string(to - from) + " wide");
    }
    if (i > 0 && (from - letters[i - 1].second < 1 || from - letters[i - 1].second > 3)) {
      return fail_with_screen(
          screen, std::string("gap before ") + word[i] + " is " + std::to_string(from - letters[i - 1].second));
    }
    // Each letter is drawn with its own character, so the V of VERSE consists of 'V' cells. The
    // whole row is read here, credit included, but the limits above keep VERSE within 5 * 7 + 4 *
    // 3 = 47 columns, left of the credit at column 49.
    for (int row = first_row; row < first_row + 7; ++row) {
      for (char ch : screen.cells(row, from, to - from)) {
        if (ch != ' ' && ch != word[i]) {
          return fail_with_screen(screen, std::string("letter ") + word[i] + " drawn with '" + ch + "'");
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// Walks the ticks from the first to the last and emits one colour per tick that shows a dot. For
// 80 ticks, 80 down to 71 give ten magenta dots, and the six bands below give ten each: 70 dots in
// all. Ten ticks or fewer give an empty list.
std::vector<int> pause_dots(int ticks) {
  // The colour table: the dot of a tick with this many ticks still to go, counting
  // the tick itself. The last ten ticks show no dot.
  struct band {
    int from_ticks_left;
    int color;
  };
  // Must stay sorted from the highest threshold down, because the search takes the first band that
  // fits. With 11 in front, every tick from 11 up would come out yellow.
  static constexpr band bands[] = {
      {71, ansi::magenta},        // 71 and more
      {61, ansi::yellow},         // 61-70
      {51, ansi::red},            // 51-60
      {41, ansi::green},          // 41-50
      {31, ansi::cyan},           // 31-40
      {21, ansi::light_magenta},  // 21-30
      {11, ansi::yellow},         // 11-20
  };
  std::vector<int> colors;
  for (int left = ticks; left >= 1; --left) {
    for (const band& b : bands) {
      // With 65 ticks left, 71 does not fit and 61 does, so the dot is yellow. With 10 left no
      // band fits and nothing is pushed, which is how the final ticks stay without a dot.
      if (left >= b.from_ticks_left) {
        colors.push_back(b.color);
        break;
      }
    }
  }
  return colors;
}

launch_options in(const temp_dir& dir) {
  launch_options options;
  options.working_dir = dir.path();
  return options;
}

launch_options in_with_preload(const temp_dir& dir, const char* library) {
  launch_options options = in(dir);
  // getenv returns null when the variable is unset, and a std::string must not be built from null,
  // hence the fallback to an empty text below. Options already set are kept in front of the added
  // one.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment = {{"LD_PRELOAD", library},
                         // A sanitizer build wants its runtime first among the libraries.
                         {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  return options;
}

::testing::AssertionResult lines_are(const vt_screen& screen, int first_row, const std::vector<std::string>& expected) {
  // Only the rows listed are compared; whatever stands below them is left to the caller, who can
  // add an empty string to require an empty row.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int row = first_row + static_cast<int>(i);
    std::string want = expected[i];
    // For a text that is empty or all spaces find_last_not_of returns npos, and npos + 1 wraps to
    // 0, so the whole string is erased and an empty row is expected.
    want.erase(want.find_last_not_of(' ') + 1);
    // The bounds test comes first so that line() is not asked for a row below the screen; an
    // expected row that does not fit is a failure.
    if (row >= screen.rows() || screen.line(row) != want) {
      return fail_with_screen(screen, "row " + std::to_string(row) + " should read \"" + want + "\"");
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult dots_are(const vt_screen& screen, int row, int col, const std::vector<int>& colors) {
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // Counting cells through the whole screen makes the wrap plain arithmetic. On 80 columns, dot
    // index 10 from row 16, column 75 is cell 16 * 80 + 85 = 1365, which is row 17, column 5.
    const int cell = row * screen.cols() + col + static_cast<int>(i);
    const int r = cell / screen.cols();
    const int c = cell % screen.cols();
    if (screen.cells(r, c, 1) != ".") {
      return fail_with_screen(
          screen, "dot " + std::to_string(i + 1) + " missing at " + std::to_string(r) + "," + std::to_string(c));
    }
    if (screen.color_at(r, c) != colors[i]) {
      return fail_with_screen(screen, "dot " + std::to_string(i + 1) + " has colour " +
                                          std::to_string(screen.color_at(r, c)) + ", expected " +
                                          std::to_string(colors[i]));
    }
  }
  // The cell just after the last expected dot must not hold another one, or a row that is too long
  // would pass. If the dots end at the last cell of the screen there is nothing to look at. With
  // no colours given, this tests the starting cell itself.
  const int after = row * screen.cols() + col + static_cast<int>(colors.size());
  if (after < screen.rows() * screen.cols() && screen.cells(after / screen.cols(), after % screen.cols(), 1) == ".") {
    return fail_with_screen(screen, "more than " + std::to_string(colors.size()) + " dots");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_title(const vt_screen& screen) {
  if (screen.line(0) != "Orv's") return fail_with_screen(screen, "first title line is not \"Orv's\"");
  for (int col = 0; col < 5; ++col) {
    if (screen.color_at(0, col) != ansi::white) return fail_with_screen(screen, "\"Orv's\" is not white");
  }
  constexpr int credit_row = 2;
  constexpr int credit_col = 49;  // column 50 counted from 1
  const std::string credit = "Produced by Orvelin";
  // The second condition rules out anything after the credit: its 19 characters from column 49
  // must end the line at length 68.
  if (screen.cells(credit_row, credit_col, static_cast<int>(credit.size())) != credit ||
      static_cast<int>(screen.line(credit_row).size()) != credit_col + static_cast<int>(credit.size())) {
    return fail_with_screen(screen, "credit not at column 50 of the third line");
  }
  for (int col = credit_col; col < credit_col + static_cast<int>(credit.size()); ++col) {
    if (screen.color_at(credit_row, col) != ansi::red) return fail_with_screen(screen, "credit is not red");
  }
  // VERSE fills rows 1-7, so the credit on row 2 shares a row with it and its place is passed on
  // to be left out. It has been checked in full by now, so those columns do not go unseen.
  if (auto verse = block_word(screen, 1, "VERSE", credit_row, credit_col); !verse) return verse;
  if (!screen.line(8).empty()) return fail_with_screen(screen, "no empty line between VERSE and WRIGHT");
  // Rows 9-15, which makes row 16 the first one below the banner. No credit here, hence -1, and
  // the column is not used.
  return block_word(screen, 9, "WRIGHT", -1, 0);
}

::testing::AssertionResult shows_instruction_box(const vt_screen& screen) {
  const std::vector<std::string>& box = screen_texts::instruction_box;
  for (std::size_t i = 0; i < box.size(); ++i) {
    const int row = static_cast<int>(i);
    // The box is 76 columns wide; the four added spaces also require the rest of an 80-column row
    // to be blank. The screen must therefore be at least 80 columns wide.
    if (screen.cells(row, 0, 80) != box[i] + "    ") {
      return fail_with_screen(screen, "box row " + std::to_string(row) + " should be \"" + box[i] + "\"");
    }
    // The borders and the empty row are all frame; the others have white text
    // between green stars.
    const bool all_frame = box[i].find_first_not_of("* ") == std::string::npos;
    // Columns 0 and 75 are the two ends of the 76-column row. The loop below covers 1-74 and
    // checks blanks as well, so a space between words must have the text's colour too.
    if (screen.color_at(row, 0) != ansi::light_green || screen.color_at(row, 75) != ansi::light_green) {
      return fail_with_screen(screen, "frame of box row " + std::to_string(row) + " is not light green");
    }
    for (int col = 1; col < 75; ++col) {
      if (screen.color_at(row, col) != (all_frame ? ansi::light_green : ansi::white)) {
        return fail_with_screen(screen, "box row " + std::to_string(row) + " column " + std::to_string(col + 1) +
                                            " has colour " + std::to_string(screen.color_at(row, col)));
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shown_white_on_black(const vt_screen& screen, std::string_view report) {
  const int row = screen.find_line(report);
  if (row < 0) return fail_with_screen(screen, std::string("no row reads \"") + std::string(report) + "\"");
  // Takes one byte of the report as one column, which holds for ASCII text only.
  for (int col = 0; col < static_cast<int>(report.size()); ++col) {
    if (screen.color_at(row, col) != ansi::white || screen.background_at(row, col) != 0) {
      return fail_with_screen(screen, "the report is not white on black at column " + std::to_string(col));
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult terminal_restored(const session& run, std::size_t from) {
  // Both escapes must stand next to each other and after `from`; a reset the program wrote earlier
  // in the run does not count.
  if (!run.log().find("\x1b[0m\x1b[?25h", from)) {
    return ::testing::AssertionFailure() << "no reset sequence after byte " << from;
  }
  if (!run.screen().cursor_visible() || run.screen().pen_color() != default_color ||
      run.screen().pen_background() != default_color) {
    return fail_with_screen(run.screen(), "terminal not restored");
  }
  // An empty string means that no cursor colour set by the program is in force.
  if (!run.screen().cursor_color().empty()) {
    return fail_with_screen(run.screen(), "the cursor left in " + run.screen().cursor_color() +
                                              ", not in the terminal's own colour");
  }
  // The shell's rows: from the cursor on, every cell in the terminal's own
  // background, not the program's black (on a light terminal, a black window
  // under the prompt).
  const vt_screen& s = run.screen();
  for (int row = s.cursor().row; row < s.rows(); ++row) {
    // On the cursor's own row the check starts at the cursor, on the rows below at column 0. Cells
    // before the cursor are the program's last output and may keep its colours.
    for (int col = row == s.cursor().row ? s.cursor().col : 0; col < s.cols(); ++col) {
      if (s.background_at(row, col) != default_color) {
        return fail_with_screen(s, "the cell at " + std::to_string(row) + "," + std::to_string(col) +
                                       ", after the cursor, is left in the program's background");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// ==== Legibility ====

namespace {

// WCAG's relative luminance of an sRGB colour.
double luminance(rgb color) {
  // Undoes the sRGB encoding, which is a straight line near black and a power curve above it. A
  // channel of 10 is 0.0392 and takes the line, giving about 0.0030; 11 is 0.0431 and takes the
  // curve.
  const auto linear = [](std::uint8_t value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so black gives 0 and white 1.
  return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

double contrast(rgb a, rgb b) {
  const double la = luminance(a) + 0.05;
  const double lb = luminance(b) + 0.05;
  // The lighter colour goes on top, so the order of the arguments does not matter and the result
  // is at least 1. White and black give 1.05 / 0.05 = 21, the largest value.
  return la > lb ? la / lb : lb / la;
}

std::string describe(rgb color) {
  std::ostringstream text;
  // Converted to int because a channel of a character type would be printed as a character, not as
  // a number.
  text << '(' << int{color.r} << ',' << int{color.g} << ',' << int{color.b} << ')';
  return text.str();
}

std::string cell_name(int row, int col) { return "cell " + std::to_string(row) + "," + std::to_string(col); }

::testing::AssertionResult all_black(const vt_screen& screen) {
  const rgb black = screen.colors().colors[0];
  for (int row = 0; row < screen.rows(); ++row) {
    for (int col = 0; col < screen.cols(); ++col) {
      // Compares the colours as shown, not palette indices, with the black of this terminal's own
      // palette, so the same test serves the dark and the light one.
      const rgb background = screen.look_at(row, col).background;
      if (background != black) {
        return fail_with_screen(screen, cell_name(row, col) + " is not black but " + describe(background));
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The ends of the program's clears: the escape that erases the screen, and the
// painting up to the cursor's move home after it.
std::set<std::size_t> clear_ends(const std::string& bytes) {
  std::set<std::size_t> ends;
  for (std::size_t at = bytes.find(clear_screen); at != std::string::npos; at = bytes.find(clear_screen, at + 1)) {
    const std::size_t after = at + std::string_view(clear_screen).size();
    const std::size_t home = bytes.find("\x1b[H", after);
    // The move home is three bytes long, so one found at byte 500 ends the clear at 503. With no
    // move home after it, the clear ends right behind its escape. Clears that lead to the same
    // move home share one entry in the set.
    ends.insert(home == std::string::npos ? after : home + 3);
  }
  return ends;
}

}  // namespace

::testing::AssertionResult legible(const vt_screen& screen) {
  for (int row = 0; row < screen.rows(); ++row) {
    for (int col = 0; col < screen.cols(); ++col) {
      const vt_screen::look cell = screen.look_at(row, col);
      // A blank cell has no character to read, so its colours may be as close as they like.
      if (cell.blank) continue;
      const double ratio = contrast(cell.foreground, cell.background);
      if (ratio < minimum_contrast) {
        return fail_with_screen(screen, cell_name(row, col) + " '" + screen.cells(row, col, 1) + "' is " +
                                            describe(cell.foreground) + " on " + describe(cell.background) +
                                            ", contrast " + std::to_string(ratio));
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult every_screen_legible(const session& run) {
  struct theme {
    const char* name;
    vt_screen screen;
  };
  const int rows = run.options().rows;
  const int cols = run.options().cols;
  theme themes[] = {
      {"dark terminal", vt_screen(rows, cols, terminal_kind{dark_palette(), true, true})},
      {"light terminal without background-colour erase",
       vt_screen(rows, cols, terminal_kind{light_palette(), false, true})},
  };
  const std::string& bytes = run.log().bytes();
  // An empty set keeps the offsets of clears out of the stops and switches off the all-black check
  // below; legibility is still checked at the other stops.
  const std::set<std::size_t> clears = run.options().terminal_in_between ? std::set<std::size_t>{} : clear_ends(bytes);
  // The set merges the three kinds of offset in rising order and drops duplicates, so each stretch
  // of bytes is fed once and each stop checked once.
  std::set<std::size_t> stops(clears);
  for (std::size_t end : run.log().read_ends()) stops.insert(end);
  for (const session::size_change& change : run.size_changes()) stops.insert(change.offset);
  auto next_change = run.size_changes().begin();
  std::size_t fed = 0;
  for (const std::size_t stop : stops) {
    // Feeds only what is new: with stops at 100 and 250, bytes 0-99 and then 100-249. Both
    // terminals keep their state from one stop to the next, so no byte may be skipped or repeated.
    for (theme& t : themes) t.screen.feed(std::string_view(bytes).substr(fed, stop - fed));
    fed = stop;
    // The resize comes after the bytes before its offset and ahead of those behind it, as in the
    // run. Several changes at one offset are applied in turn. This relies on size_changes() being
    // in rising order of offset, since next_change only moves forward.
    for (; next_change != run.size_changes().end() && next_change->offset == stop; ++next_change) {
      for (theme& t : themes) t.screen.resize(next_change->rows, next_change->cols);
    }
    for (theme& t : themes) {
      if (auto shown = legible(t.screen); !shown) {
        return shown << "on the " << t.name << " at byte " << stop << " of " << bytes.size();
      }
      if (clears.contains(stop)) {
        if (auto cleared = all_black(t.screen); !cleared) {
          return cleared << "after the clear ending at byte " << stop << ", on the " << t.name;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::size_t nth_offset(const byte_log& log, std::string_view needle, std::size_t nth) {
  std::size_t from = 0;
  for (std::size_t i = 1;; ++i) {
    const auto at = log.find(needle, from);
    // Fewer than nth occurrences, and also an nth of 0, end here with the log's size.
    if (!at) return log.size();
    if (i == nth) return *at;
    // Goes on behind the match, so occurrences do not overlap: in "aaaa" the second "aa" is at 2,
    // not 1.
    from = *at + needle.size();
  }
}

namespace {

// The cases may run against another build of the program (VERSEWRIGHT_E2E_PROGRAM,
// an ARM program under qemu-user), which is built apart from these tests. The
// test command builds it first and asks for it, so there a missing one fails
// instead of passing unseen; anywhere else the run stops with the status CTest
// is told means skipped. (A run stopped here by GoogleTest 1.12 itself would
// count its cases as passed when skipped, and as skipped when failed.)
constexpr int failed_status = 1;
constexpr int skipped_status = 77;

// GoogleTest calls SetUp of a global environment before it runs the tests, so leaving through
// std::exit here means that not one of them is started or counted.
class program_under_test_is_built : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::filesystem::exists(program_path())) return;
    // Only the variable's presence counts; even an empty value makes a missing program a failure.
    if (std::getenv("VERSEWRIGHT_REQUIRE_ARM") != nullptr) {
      std::cout << program_path() << " is not built, and the test command asked for it" << std::endl;
      std::exit(failed_status);
    }
    std::cout << program_path() << " is not built (cmake --preset linux-arm64 && cmake --build --preset "
                                   "linux-arm64, or linux-armhf): skipped"
              << std::endl;
    std::exit(skipped_status);
  }
};

// The initialiser is here for its effect: it registers the environment before main starts.
// GoogleTest takes ownership of the object, so it must not be deleted, and nothing reads the
// pointer, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const program_check =
    ::testing::AddGlobalTestEnvironment(new program_under_test_is_built);

}  // namespace

}  // namespace e2e
