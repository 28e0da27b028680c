/*
 * Runs both JSON text repairs over tables of named inputs and expected outputs, with the case name
 * traced so that a failure tells which row broke. Rows that must come back unchanged stand among
 * those that need repair, which guards against repairing too much.
 */
#include "support/handoff/json_text.hpp"

#include <gtest/gtest.h>

namespace handoff {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

TEST(ReplaceInvalidUTF8, OneReplacementPerStrayByte) {
  struct Case {
    std::string name;
    std::string input;
    std::string want;
  };
  // A string, because the table joins it to literals and to itself with +, which a string_view
  // does not offer.
  const std::string r(fffd);
  // The marks count the refused bytes: in E0 80 AF the first byte starts no valid sequence, and
  // then 80 and AF each fail as lone continuation bytes, giving three.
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

TEST(ReplaceLoneSurrogateEscapes, OnlyHalvesWithoutTheirPartnerInsideStrings) {
  struct Case {
    std::string name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"high half alone", R"(["\ud800"])", R"(["\ufffd"])"},
      {"low half alone", R"(["\udc00"])", R"(["\ufffd"])"},
      {"upper-case digits", R"(["\uDBFF"])", R"(["\ufffd"])"},
      {"high half at the end of a string", R"(["a\ud83d"])", R"(["a\ufffd"])"},
      {"high half before a plain letter", R"(["\ud83dx"])", R"(["\ufffdx"])"},
      {"high half before another escape", R"(["\ud83d\u0041"])", R"(["\ufffd\u0041"])"},
      {"high half before a high half and its low half", R"(["\ud800\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {"low half before a high half", R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])"},
      {"two high halves", R"(["\ud800\udbff"])", R"(["\ufffd\ufffd"])"},
      {"proper pair kept", R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
      {"ordinary escapes kept", R"(["\u00e9\ufffd\uffff"])", R"(["\u00e9\ufffd\uffff"])"},
      {"in a key", R"({"\udc01":1})", R"({"\ufffd":1})"},
      {"escaped backslash before u is no escape", R"(["\\ud800"])", R"(["\\ud800"])"},
      {"escaped quote does not end the string", R"(["\"\ud800"])", R"(["\"\ufffd"])"},
      {"outside strings left alone", R"([\ud800])", R"([\ud800])"},
      {"too few digits left alone", R"(["\ud8"])", R"(["\ud8"])"},
      {"cut off after the backslash", "[\"\\", "[\"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The repair edits its argument, so it gets a copy of the constant input.
    std::string text = c.input;
    replaceLoneSurrogateEscapes(text);
    EXPECT_EQ(text, c.want);
  }
}

}  // namespace
}  // namespace handoff
