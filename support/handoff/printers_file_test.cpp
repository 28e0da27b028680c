#include "support/handoff/printers_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "support/handoff/handoff_test_support.hpp"

namespace handoff {
namespace {

using testing::HandOffFiles;
using testing::NoFileMayGrow;
using testing::Planted;
using testing::plantedAt;
using testing::readFile;
using testing::withPath;
using testing::writeFile;
using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(JsonString, EscapesExactlyAsThePrintersFileRequires) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"Front Desk", R"("Front Desk")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x1b\x1f", R"("\u0001\u001b\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<b> & </b>", R"("\u003cb\u003e \u0026 \u003c/b\u003e")"},
      {"line\u2028para\u2029end", R"("line\u2028para\u2029end")"},
      {"Caf\u00e9 \u65e5\u672c \U0001F600 \uFFFD \u2027\u202A", "\"Caf\u00e9 \u65e5\u672c \U0001F600 \uFFFD \u2027\u202A\""},
      // Each byte outside valid UTF-8 becomes one replacement escape.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xff", R"("\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},             // overlong "/"
      {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},   // overlong, three bytes
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},   // surrogate half
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"x\xe2\x82", R"("x\ufffd\ufffd")"},          // cut short at the end
      {"\xe2\x82" "b", R"("\ufffd\ufffdb")"},          // cut short before ASCII
      {"\xc3" "\xa9\xa9", R"("é\ufffd")"},            // one valid, one stray
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(jsonString(c.text), c.expected);
  }
}

TEST(PrintersJSON, IsNullForAnEmptyList) { EXPECT_EQ(printersJSON({}), "null"); }

TEST(PrintersJSON, IndentsEveryRecordWithItsFourKeysInOrder) {
  const std::vector<PrinterJSON> printers = {
      {"Front Desk", "Level 2", "none", "https://A:9164"},
      {"Lab", "", "", "http://B:9163"},
  };
  EXPECT_EQ(printersJSON(printers),
            "[\n"
            "  {\n"
            "    \"name\": \"Front Desk\",\n"
            "    \"description\": \"Level 2\",\n"
            "    \"authMode\": \"none\",\n"
            "    \"serverURL\": \"https://A:9164\"\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"Lab\",\n"
            "    \"description\": \"\",\n"
            "    \"authMode\": \"\",\n"
            "    \"serverURL\": \"http://B:9163\"\n"
            "  }\n"
            "]");
}

TEST_F(HandOffFiles, PrintersFileHoldsTheListInItsOwnOrder) {
  const std::vector<PrinterJSON> printers = {
      {"Zeta", "a <b> & \"c\"", "basic", "https://A:9164"},
      {"alpha", "line\nbreak", "", "http://B:9163"},
  };
  const auto path = dir.path() / "printers.json";
  const auto saved = savePrinterData(printers, path);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(readFile(path), printersJSON(printers));
  EXPECT_EQ(modeOf(path), 0644u);

  ASSERT_TRUE(savePrinterData({}, path).has_value());
  EXPECT_EQ(readFile(path), "null");
}

TEST_F(HandOffFiles, PrintersFileFailuresNameThePathAndTheCauseAndLeaveThePathAlone) {
  const auto folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  const auto path = dir.path() / "printers.json";
  writeFile(path, "earlier");

  struct Case {
    std::string path;
    bool limitFileSize;
    std::string expected;
  };
  const Case cases[] = {
      {folder.string(), false,
       "failed to write JSON data to file " + folder.string() + ": replace " + folder.string() + ": is a directory"},
      {path.string(), true,
       "failed to write JSON data to file " + path.string() + ": write " + path.string() + ": file too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errors::Status saved;
    {
      std::optional<NoFileMayGrow> noGrowth;
      if (c.limitFileSize) noGrowth.emplace();
      saved = savePrinterData({{"A", "B", "", ""}}, c.path);
    }
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), c.expected);
  }
  EXPECT_EQ(readFile(path), "earlier");
  EXPECT_EQ(entries(), (std::set<std::string>{"folder", "printers.json"}));
}

class PrintersFile : public ::testing::Test {
 protected:
  client::testing::TempDir dir;
  std::string path = (dir.path() / "printers.json").string();
};

TEST_F(PrintersFile, DecodesTheSavedRecords) {
  struct Case {
    std::string label;
    std::string content;
    std::vector<PrinterJSON> printers;
  };
  const Case cases[] = {
      {"as the fetch run writes it",
       "[\n  {\n    \"name\": \"Lab\",\n    \"description\": \"Basement\",\n    \"authMode\": \"standalone-none\",\n"
       "    \"serverURL\": \"https://192.0.2.10:9164\"\n  }\n]",
       {{"Lab", "Basement", "standalone-none", "https://192.0.2.10:9164"}}},
      {"null", "null", {}},
      {"empty list", "[]", {}},
      {"keys in any case, unknown keys ignored, missing keys empty",
       R"([{"NAME":"Lab","AuthMode":"user","extra":1},{"serverurl":"http://h"}])",
       {{"Lab", "", "user", ""}, {"", "", "", "http://h"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    client::testing::writeFile(path, c.content);
    auto printers = getAllPrinters(path);
    ASSERT_TRUE(printers.has_value()) << printers.error().message();
    EXPECT_EQ(*printers, c.printers);
  }
}

TEST_F(PrintersFile, ReportsAFileThatCannotBeReadOrDecoded) {
  auto missing = getAllPrinters(path);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "failed to read file " + path + ": open " + path + ": no such file or directory");

  const std::string record = R"([{"name":"Lab"}])";
  for (const Planted& planted : plantedAt(maxPrintersFileSize, record)) {
    SCOPED_TRACE(planted.label);
    std::filesystem::remove_all(path);
    planted.plant(path);
    auto printers = getAllPrinters(path);
    if (planted.cause.empty()) {
      ASSERT_TRUE(printers.has_value()) << printers.error().message();
      EXPECT_EQ(*printers, (std::vector<PrinterJSON>{{"Lab", "", "", ""}}));
      continue;
    }
    ASSERT_FALSE(printers.has_value());
    EXPECT_EQ(printers.error().message(), "failed to read file " + path + ": " + withPath(planted.cause, path));
  }
  std::filesystem::remove_all(path);

  for (const std::string content : {"", "[{\"name\": \"Lab\"", "{\"name\": \"Lab\"}", "[{\"name\": 7}]", "\"Lab\""}) {
    SCOPED_TRACE(content);
    client::testing::writeFile(path, content);
    auto printers = getAllPrinters(path);
    ASSERT_FALSE(printers.has_value());
    EXPECT_THAT(printers.error().message(), StartsWith("failed to unmarshal JSON data from file " + path + ": "));
  }
}

// The printers file is never larger than its readers take: a list that would
// pass the limit is refused, with the file and the limit named, and the
// earlier file stays.
TEST_F(HandOffFiles, PrintersFileKeepsToTheLimitItsReadersShare) {
  const auto path = dir.path() / "printers.json";
  writeFile(path, "earlier");
  const std::vector<PrinterJSON> printers = {{"Lab", std::string(maxPrintersFileSize / 2, 'd'), "", ""},
                                             {"Annex", std::string(maxPrintersFileSize / 2, 'd'), "", ""}};
  const errors::Status saved = savePrinterData(printers, path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), fmt::format("failed to write JSON data to file {}: the printers file would hold "
                                                 "more than its limit of {} bytes",
                                                 path.string(), maxPrintersFileSize));
  EXPECT_EQ(readFile(path), "earlier");
  EXPECT_EQ(entries(), std::set<std::string>{"printers.json"});

  // What it writes, it reads back.
  const std::vector<PrinterJSON> largest = {{"Lab", std::string(maxPrintersFileSize - 200, 'd'), "", ""}};
  ASSERT_TRUE(savePrinterData(largest, path).has_value());
  const auto read = getAllPrinters(path);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, largest);
}

}  // namespace
}  // namespace handoff
