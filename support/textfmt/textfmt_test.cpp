/*
 * Checks the exact output of the textfmt string helpers: quoting, replacing, base names and
 * bracketed lists. Quoting and replacing run through tables of cases in one loop each, where
 * SCOPED_TRACE names the input that failed; the other two helpers are called directly.
 */
#include "support/textfmt/textfmt.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Quote, EscapesWhatCannotBeSeen) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The NUL case passes its length, 8, because a string built from the literal alone would end at
  // the NUL.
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
  // In "aaa" the first two letters match and become "b"; the search goes on after them, so the
  // last "a" stays and the result is "ba".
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
  EXPECT_EQ(textfmt::baseName("dir/"), "");
  EXPECT_EQ(textfmt::baseName(""), "");
}

TEST(List, SeparatesBySpacesInsideBrackets) {
  EXPECT_EQ(textfmt::list({}), "[]");
  EXPECT_EQ(textfmt::list({"10.0.0.7"}), "[10.0.0.7]");
  EXPECT_EQ(textfmt::list({"https://a:9164", "http://b:9163"}), "[https://a:9164 http://b:9163]");
  // Two empty items still have a separator between them, which tells this list from an empty one.
  EXPECT_EQ(textfmt::list({"", ""}), "[ ]");
}

}  // namespace
