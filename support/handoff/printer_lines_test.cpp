#include "support/handoff/printer_lines.hpp"

#include <gtest/gtest.h>

#include "tests/support/print_qstring.hpp"

namespace handoff {
namespace {

TEST(SplitPrinterLines, CutsAtEveryLineBreakAndDropsBlankPieces) {
  struct Case {
    const char* name;
    QString text;
    QStringList want;
  };
  const Case cases[] = {
      {"empty text", u""_qs, {}},
      {"one line without a break", u"Front Desk [Level 2]"_qs, {u"Front Desk [Level 2]"_qs}},
      {"final LF adds no line", u"A\nB\n"_qs, {u"A"_qs, u"B"_qs}},
      {"CR LF ends", u"A\r\nB\r\n"_qs, {u"A"_qs, u"B"_qs}},
      {"lone CR", u"A\rB"_qs, {u"A"_qs, u"B"_qs}},
      {"vertical tab and form feed", u"A\u000BB\u000CC"_qs, {u"A"_qs, u"B"_qs, u"C"_qs}},
      {"next line, line and paragraph separators", u"A\u0085B\u2028C\u2029D"_qs,
       {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}},
      {"blank lines of spaces, tabs and Unicode spaces", u"A\n\n  \n\t\n\u00A0\u3000\u2003\nB"_qs,
       {u"A"_qs, u"B"_qs}},
      {"only blank lines", u"\n \r\n\t\n"_qs, {}},
      {"surrounding white space is kept", u"  Front Desk [Level 2]\t\n"_qs, {u"  Front Desk [Level 2]\t"_qs}},
      {"duplicates are kept in file order", u"B\nA\nB"_qs, {u"B"_qs, u"A"_qs, u"B"_qs}},
      {"a zero-width space is not white space", u"\u200B\n"_qs, {u"\u200B"_qs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitPrinterLines(c.text), c.want);
  }
}

TEST(SplitPrinterLines, KeepsAMegabyteLine) {
  const QString longLine(1 << 20, u'x');
  EXPECT_EQ(splitPrinterLines(longLine + u'\n'), QStringList{longLine});
}

TEST(LineKey, EqualForCanonicallyEquivalentLines) {
  const QString composed = u"Caf\u00E9"_qs;
  const QString decomposed = u"Cafe\u0301"_qs;
  EXPECT_EQ(lineKey(composed), lineKey(decomposed));
  EXPECT_NE(lineKey(u"Cafe"_qs), lineKey(composed));
}

TEST(LineKey, OrdersByCodePoint) {
  struct Case {
    const char* name;
    QString less;
    QString greater;
  };
  const Case cases[] = {
      {"upper-case before lower-case", u"A"_qs, u"a"_qs},
      {"a before b", u"a"_qs, u"b"_qs},
      {"prefix first", u"Front"_qs, u"Front Desk"_qs},
      {"blank before letters", u" Z"_qs, u"A"_qs},
      // UTF-16 would put the surrogate pair of U+1F5A8 before U+FF21.
      {"astral code point after the last plane-0 ones", u"\uFF21"_qs, u"\U0001F5A8"_qs},
      // Uncomposed, e + U+0301 would sort before f.
      {"composed form decides", u"f"_qs, u"e\u0301"_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(lineKey(c.less), lineKey(c.greater));
  }
}

}  // namespace
}  // namespace handoff
