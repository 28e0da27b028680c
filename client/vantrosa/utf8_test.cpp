#include "client/vantrosa/utf8.hpp"

#include <gtest/gtest.h>

namespace vantrosa {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

TEST(ReplaceInvalidUTF8, OneReplacementPerStrayByte) {
  struct Case {
    std::string name;
    std::string input;
    std::string want;
  };
  const std::string r(fffd);
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII", "Front Desk", "Front Desk"},
      {"two-byte letter", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"replacement character itself", r, r},
      {"four-byte symbol", "\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8"},
      {"Latin-1 byte", "Caf\xE9!", "Caf" + r + "!"},
      {"lone continuation byte", "a\x80z", "a" + r + "z"},
      {"byte never in UTF-8", "\xFF", r},
      {"truncated three-byte sequence", "\xE2\x82x", r + r + "x"},
      {"truncated at the end", "ok\xF0\x9F\x96", "ok" + r + r + r},
      {"overlong NUL", "\xC0\x80", r + r},
      {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
      {"surrogate half", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replaceInvalidUTF8(c.input), c.want);
  }
}

}  // namespace
}  // namespace vantrosa
