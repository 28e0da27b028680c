#include "support/textfmt/whitespace.hpp"

#include <gtest/gtest.h>

namespace textfmt {
namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {"Office", "Office"},
      {" \t\n\v\f\rOffice \t\n\v\f\r", "Office"},
      {"  Front Desk  ", "Front Desk"},
      {"\u0085\u00A0Office\u1680\u2000", "Office"},
      {"\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200AOffice", "Office"},
      {"Office\u2028\u2029\u202F\u205F\u3000", "Office"},
      {"\u3000 \u00A0", ""},
      // Not White_Space: zero-width space, Mongolian vowel separator, BOM.
      {"\u200BOffice\u180E", "\u200BOffice\u180E"},
      {"\uFEFFOffice", "\uFEFFOffice"},
      // Bytes that are not UTF-8 are kept, even when they look like the tail
      // of a space's encoding.
      {"\xA0Office\x85", "\xA0Office\x85"},
      {"Office\xE2\x80", "Office\xE2\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(trimSpace(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace textfmt
