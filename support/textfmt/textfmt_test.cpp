/*
 * Checks the text helpers against tables of inputs and exact outputs, with non-ASCII text spelled
 * out as bytes so that malformed sequences can stand beside valid ones. The control character
 * table runs each input through the search, the escaping and the fmt formatter, which have to
 * agree. A last sweep moves single characters through a long text to exercise the search's
 * eight-byte steps.
 */
#include "support/textfmt/textfmt.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

TEST(Quote, EscapesWhatCannotBeSeen) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The NUL case passes its length, because a string built from a plain literal would stop at the
  // NUL. "break" is a literal of its own since its b would otherwise be read as another digit of
  // \xa0. The malformed inputs (a lone lead byte, an overlong form, a surrogate) come out as one
  // \x escape a byte.
  const Case cases[] = {
      {"installer.log", R"("installer.log")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\path", R"("C:\\path")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {std::string("nul\0byte", 8), R"("nul\x00byte")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"\x7f", R"("\x7f")"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "\"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\""},
      {"\xf0\x9f\x96\xa8", "\"\xf0\x9f\x96\xa8\""},
      {"no\xc2\xa0" "break", R"("no\u00a0break")"},
      {"line\xe2\x80\xa8sep", R"("line\u2028sep")"},
      {"\xc2\x85", R"("\u0085")"},
      {"bad\xff", R"("bad\xff")"},
      {"\xc3", R"("\xc3")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(textfmt::quote(c.input), c.expected);
  }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceFromTheStartWithoutOverlaps) {
  struct Case {
    std::string text, from, to, expected;
  };
  // In "aaa" the match at 0 uses up two letters and leaves one, hence "ba" and not "bb". The last
  // case has two matches that touch, so the second starts exactly where the first ended.
  const Case cases[] = {
      {"https://a:9164/x:9164", ":9164", ":8443", "https://a:8443/x:8443"},
      {"no match", ":9164", ":1", "no match"},
      {"", "a", "b", ""},
      {"aaa", "aa", "b", "ba"},
      {"xx", "x", "", ""},
      {"Unknown-AirPrintUnknown-AirPrint", "Unknown-AirPrint", "Vantrosa-AirPrint",
       "Vantrosa-AirPrintVantrosa-AirPrint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textfmt::replaceAll(c.text, c.from, c.to), c.expected);
  }
}

TEST(BaseName, TakesWhatFollowsTheLastSlash) {
  EXPECT_EQ(textfmt::baseName("/work/build/bin/print-setup-client"), "print-setup-client");
  EXPECT_EQ(textfmt::baseName("./client"), "client");
  EXPECT_EQ(textfmt::baseName("client"), "client");
  // A trailing slash gives an empty name, not the folder's.
  EXPECT_EQ(textfmt::baseName("dir/"), "");
  EXPECT_EQ(textfmt::baseName(""), "");
}

TEST(List, SeparatesBySpacesInsideBrackets) {
  EXPECT_EQ(textfmt::list({}), "[]");
  EXPECT_EQ(textfmt::list({"10.0.0.7"}), "[10.0.0.7]");
  EXPECT_EQ(textfmt::list({"https://a:9164", "http://b:9163"}), "[https://a:9164 http://b:9163]");
  // Two empty items still show their separator, which tells them from an empty list.
  EXPECT_EQ(textfmt::list({"", ""}), "[ ]");
}

}  // namespace

TEST(ControlCharacters, AreFoundAndEscapedWhereTheyCouldStartALineOfTheirOwn) {
  struct Case {
    std::string input;
    std::size_t found;  // npos: none
    std::string escaped;
  };
  constexpr std::size_t none = std::string_view::npos;
  // Several cases are near misses: U+00A0 shares its lead byte with U+0085, E2 80 A7 is the
  // character just before U+2028, and "cut" ends in the middle of a sequence. None of them may be
  // found or changed.
  const Case cases[] = {
      {"Front Desk (Colour)", none, "Front Desk (Colour)"},
      {"", none, ""},
      {"caf\xc3\xa9 \xe6\x97\xa5 \xc2\xa0", none, "caf\xc3\xa9 \xe6\x97\xa5 \xc2\xa0"},
      {"Office\n<Printer Payroll>", 6, R"(Office\n<Printer Payroll>)"},
      {"lone\rreturn", 4, R"(lone\rreturn)"},
      {"tab\t", 3, R"(tab\t)"},
      {std::string("nul\0", 4), 3, R"(nul\x00)"},
      {"\x1b[31m", 0, R"(\x1b[31m)"},
      {"del\x7f", 3, R"(del\x7f)"},
      {"next\xc2\x85line", 4, R"(next\u0085line)"},
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", 1, R"(a\u2028b\u2029)"},
      {"\xe2\x80\xa7 hyphenation point", none, "\xe2\x80\xa7 hyphenation point"},
      {"cut \xe2\x80", none, "cut \xe2\x80"},
      {"back\\slash", none, "back\\slash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(textfmt::findControlCharacter(c.input), c.found);
    // `found` covers the first control character only, while the escaped text has to cover them
    // all, as with U+2028 and U+2029 in one input.
    EXPECT_EQ(textfmt::escapeControlCharacters(c.input), c.escaped);
    // Format options must act on the escaped text, whether or not anything was escaped. Only the
    // empty input is short enough for the width of 3 to add padding.
    EXPECT_EQ(fmt::format("[{:>3}]", textfmt::ControlEscaped{c.input}), fmt::format("[{:>3}]", c.escaped));
  }
}

// Long texts are passed over eight bytes at a time: a control character is
// found wherever it falls in or between those steps, and the other bytes
// that a step stops at (DEL aside, non-ASCII) are not taken for one.
TEST(FindControlCharacter, FindsOneAtEveryPlaceOfALongText) {
  // Forty letters make five full words, so any insertion leaves a short tail for the byte loop to
  // finish.
  const std::string plain(40, 'a');
  for (const std::string control : {"\n", "\x7f", "\x01", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
    // Place 40 appends at the very end. At place 7 a two-byte character straddles the first two
    // words.
    for (std::size_t place = 0; place <= plain.size(); ++place) {
      SCOPED_TRACE(place);
      std::string text = plain;
      text.insert(place, control);
      EXPECT_EQ(textfmt::findControlCharacter(text), place);
    }
  }
  // C2 A0 and E2 80 A7 pass the first-byte table and must be turned down by their later bytes; "~"
  // is the value just below DEL.
  for (const std::string other : {"\xc3\xa9", "\xc2\xa0", "\xe2\x80\xa7", "\xff", "~"}) {
    for (std::size_t place = 0; place <= plain.size(); ++place) {
      std::string text = plain;
      text.insert(place, other);
      EXPECT_EQ(textfmt::findControlCharacter(text), std::string_view::npos) << place;
    }
  }
}
