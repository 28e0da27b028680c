/*
 * Checks the conversions between hand-off text and lines with tables of inputs and exact results.
 * SCOPED_TRACE names the failing row, and the refusal of bytes that are not UTF-8 is checked apart
 * from the tables, since there the result is no value rather than an empty one.
 */
#include "launcher/handoff_text.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAreArray;

TEST(ListedLines, AreTheLinesThePickerListsFromTheNamesFile) {
  struct Case {
    const char* what;
    std::string namesFile;
    std::vector<std::string> lines;
  };
  // The no-break space U+00A0 and the ideographic space U+3000 count as blank, so a piece made
  // only of them is dropped, while blanks around other text stay. An empty file is valid and gives
  // an empty list.
  const Case cases[] = {
      {"file order, not sorted", "Lab [B]\nAnnex [C]\n", {"Lab [B]", "Annex [C]"}},
      {"no final line feed", "Lab [B]", {"Lab [B]"}},
      {"CR LF", "A [1]\r\nB [2]\r\n", {"A [1]", "B [2]"}},
      {"every line break", "A\u2028B\u2029C\u0085D\vE\fF\rG", {"A", "B", "C", "D", "E", "F", "G"}},
      {"blank pieces left out", " \t\n\u00a0\u3000\n\nX [y]\n\n", {"X [y]"}},
      {"duplicates kept", "L [x]\nL [x]\n", {"L [x]", "L [x]"}},
      {"untrimmed", "  L [x] \n", {"  L [x] "}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = handofftext::listedLines(c.namesFile);
    // Stops the test here, as the next line dereferences the optional.
    ASSERT_TRUE(lines.has_value());
    EXPECT_THAT(*lines, ElementsAreArray(c.lines));
  }
  // One bad byte refuses the whole file, although its first line is valid.
  EXPECT_EQ(handofftext::listedLines("Lab [B]\n\xff [x]\n"), std::nullopt) << "not UTF-8, as the picker refuses it";
}

// What --list shows a person: a printer's text cannot forge a line of it.
TEST(Listing, EscapesEachLinesControlCharacters) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string listing;
  };
  // The separator row splits its literal before "B" because a hex escape takes in every hex digit
  // that follows, and B is one.
  const Case cases[] = {
      {"plain lines", {"Lab [Basement]", "B\xc3\xbcro [2. OG]"}, "Lab [Basement]\nB\xc3\xbcro [2. OG]\n"},
      {"a carriage return and an escape sequence", {"Lab\r [x\x1b[2J]"}, "Lab\\r [x\\x1b[2J]\n"},
      {"line and paragraph separators", {"A\xe2\x80\xa8" "B [\xe2\x80\xa9]"}, "A\\u2028B [\\u2029]\n"},
      {"a tab", {"Lab\tx"}, "Lab\\tx\n"},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(handofftext::listing(c.lines), c.listing);
  }
}

// The text the picker's OK would write for the chosen lines.
TEST(SelectionText, IsWhatThePickersOKWrites) {
  struct Case {
    const char* what;
    std::vector<std::string> chosen;
    std::string selection;
  };
  // Z (0x5a) sorts before a (0x61). A composed é (U+00E9) sorts after f, where its decomposed
  // form, starting with e, would come first. Two forms of one line count as duplicates, yet the
  // one written keeps the form it was chosen in.
  const Case cases[] = {
      {"each line once, in order, no final line feed", {"Lab [B]", "Annex [C]", "Lab [B]"}, "Annex [C]\nLab [B]"},
      {"bytes order: capitals first", {"a [1]", "Z [2]"}, "Z [2]\na [1]"},
      {"ordered by the composed form", {"\u00e9 [1]", "f [2]"}, "f [2]\n\u00e9 [1]"},
      {"one line in two forms: the first is written", {"e\u0301 [1]", "\u00e9 [1]"}, "e\u0301 [1]"},
      {"one line", {"Lab [B]"}, "Lab [B]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(handofftext::selectionText(c.chosen), c.selection);
  }
  EXPECT_EQ(handofftext::selectionText({"\xff [x]"}), std::nullopt);
}

TEST(SplitLines, SplitsAtLineFeedsWithoutAnEmptyLastLine) {
  EXPECT_THAT(handofftext::splitLines("A\nB\n"), ElementsAreArray({"A", "B"}));
  EXPECT_THAT(handofftext::splitLines("A\n\nB"), ElementsAreArray({"A", "", "B"}));
  // The empty vector is spelled out because a bare {} gives ElementsAreArray no element type to
  // deduce.
  EXPECT_THAT(handofftext::splitLines(""), ElementsAreArray(std::vector<std::string>{}));
}

}  // namespace
