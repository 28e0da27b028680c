#include "client/fetch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "client/captured_log.hpp"

namespace client {
namespace {

using ::testing::ElementsAre;

TEST(LogPrinters, ListsEachPrinterNumberedFromOneWithoutItsAuthMode) {
  testing::CapturedLog log;
  logPrinters({{"Front Desk", "Level 2", "basic", "https://A:9164"}, {"Lab", "", "none", "http://B:9163"}},
              "https://A:9164");
  EXPECT_THAT(log.lines(), ElementsAre("DEV: Using 2 printer(s) from https://A:9164",
                                       "DEV: 001 - Front Desk [Level 2] https://A:9164",
                                       "DEV: 002 - Lab [] http://B:9163"));
}

// A printer's texts come from the print service: a line break in them must
// not forge a log line of its own.
TEST(LogPrinters, EscapesControlCharactersInThePrintersTexts) {
  testing::CapturedLog log;
  logPrinters({{"Lab\nERROR: forged", "Level\r2", "basic", "https://A:9164/\xe2\x80\xa8x"}}, "https://A:9164");
  EXPECT_THAT(log.lines(), ElementsAre("DEV: Using 1 printer(s) from https://A:9164",
                                       R"(DEV: 001 - Lab\nERROR: forged [Level\r2] https://A:9164/\u2028x)"));
}

TEST(LogPrinters, GivesTheCountAloneForAnEmptyList) {
  testing::CapturedLog log;
  logPrinters({}, "user selection");
  EXPECT_THAT(log.lines(), ElementsAre("DEV: Using 0 printer(s) from user selection"));
}

TEST(LogPrinters, PadsNumbersToThreeDigitsAndGrowsPastThem) {
  std::vector<vantrosa::PrinterJSON> printers(1000, {"P", "D", "", "U"});
  testing::CapturedLog log;
  logPrinters(printers, "many");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(lines[0], "DEV: Using 1000 printer(s) from many");
  EXPECT_EQ(lines[1], "DEV: 001 - P [D] U");
  EXPECT_EQ(lines[99], "DEV: 099 - P [D] U");
  EXPECT_EQ(lines[999], "DEV: 999 - P [D] U");
  EXPECT_EQ(lines[1000], "DEV: 1000 - P [D] U");
}

TEST(AppendPrinterLine, AppendsThePlaceAndTheEscapedTextsAfterWhatIsThere) {
  std::string text = "DEV: ";
  appendPrinterLine(text, 7, {"Lab\tA", "Level\xc2\x85" "2", "basic", "http://B:9163"});
  EXPECT_EQ(text, R"(DEV: 007 - Lab\tA [Level\u00852] http://B:9163)");
  text.clear();
  appendPrinterLine(text, 18446744073709551615u, {"", "", "", ""});
  EXPECT_EQ(text, "18446744073709551615 -  [] ");
}

}  // namespace
}  // namespace client
