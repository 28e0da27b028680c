#include "client/handoff_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "client/test_standins.hpp"

namespace client {
namespace {

using vantrosa::PrinterJSON;
using testing::readFile;
using testing::writeFile;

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

class HandOffFiles : public ::testing::Test {
 protected:
  void SetUp() override { previousMask = umask(0); }
  void TearDown() override { umask(previousMask); }

  static mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }

  testing::TempDir dir;
  mode_t previousMask = 0;
};

TEST_F(HandOffFiles, NamesFileListsEveryPrinterSortedByNameBytes) {
  const std::vector<PrinterJSON> printers = {
      {"Zeta", "Z floor", "", "https://A:9164"},
      {"alpha", "small", "", "https://A:9164"},
      {"Lab 2", "second", "", "https://B:9164"},
      {"Lab", "first", "", "https://B:9164"},
      {"Lab", "first", "", "https://C:9164"},
      {"Odd", "has ] and\nbreak", "", "https://C:9164"},
      {"Bare", "", "", "https://C:9164"},
  };
  const std::vector<PrinterJSON> original = printers;
  const auto path = dir.path() / "names.txt";
  const auto saved = savePrinterNames(printers, path);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(readFile(path),
            "Bare []\n"
            "Lab [first]\n"
            "Lab [first]\n"
            "Lab 2 [second]\n"
            "Odd [has ] and\nbreak]\n"
            "Zeta [Z floor]\n"
            "alpha [small]\n");
  EXPECT_EQ(printers, original);
  EXPECT_EQ(modeOf(path), 0666u);
}

TEST_F(HandOffFiles, NamesFileIsEmptyForNoPrintersAndReplacesAnOlderFileKeepingItsMode) {
  const auto path = dir.path() / "names.txt";
  writeFile(path, "Old [printer]\nOther [one]\n");
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(savePrinterNames({}, path).has_value());
  EXPECT_EQ(readFile(path), "");
  EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(HandOffFiles, NamesFileThatCannotBeCreatedIsReported) {
  const auto folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  const auto saved = savePrinterNames({{"A", "B", "", ""}}, folder);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(),
            "failed to create file " + folder.string() + ": open " + folder.string() + ": is a directory");
}

TEST_F(HandOffFiles, NamesFileRefusesASymbolicLinkPlantedAtItsPath) {
  const auto target = dir.path() / "target";
  const auto link = dir.path() / "names.txt";
  writeFile(target, "precious");
  std::filesystem::create_symlink(target, link);
  const auto saved = savePrinterNames({{"A", "B", "", ""}}, link);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(),
            "failed to create file " + link.string() + ": open " + link.string() + ": too many levels of symbolic links");
  EXPECT_EQ(readFile(target), "precious");
}

TEST_F(HandOffFiles, NamesFileWriteFailureNamesThePrinterWhoseLineFilledTheBuffer) {
  // 100-byte lines: the buffer of 4096 bytes is first written out while the
  // 41st line (p040) goes into it.
  std::vector<PrinterJSON> printers;
  for (int i = 0; i < 60; ++i) printers.push_back({fmt::format("p{:03d}", i), std::string(92, 'x'), "", ""});
  const auto saved = savePrinterNames(printers, "/dev/full");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "failed to write line for printer p040: write /dev/full: no space left on device");
}

TEST_F(HandOffFiles, NamesFileThatFitsTheBufferStillReportsAFailedWrite) {
  const auto saved = savePrinterNames({{"Front Desk", "Level 2", "", ""}}, "/dev/full");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "failed to write file /dev/full: write /dev/full: no space left on device");
}

TEST_F(HandOffFiles, NamesFileLongerThanTheBufferIsWrittenWhole) {
  std::vector<PrinterJSON> printers;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    printers.push_back({fmt::format("p{:03d}", i), std::string(i * 7 % 5000, 'd'), "", ""});
    expected += fmt::format("p{:03d} [{}]\n", i, std::string(i * 7 % 5000, 'd'));
  }
  const auto path = dir.path() / "names.txt";
  ASSERT_TRUE(savePrinterNames(printers, path).has_value());
  EXPECT_EQ(readFile(path), expected);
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

TEST_F(HandOffFiles, PrintersFileFailuresNameThePathAndTheCause) {
  const auto folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  const auto target = dir.path() / "target";
  const auto link = dir.path() / "printers.json";
  writeFile(target, "precious");
  std::filesystem::create_symlink(target, link);

  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {folder.string(), "failed to write JSON data to file " + folder.string() + ": open " + folder.string() +
                            ": is a directory"},
      {link.string(), "failed to write JSON data to file " + link.string() + ": open " + link.string() +
                          ": too many levels of symbolic links"},
      {"/dev/full", "failed to write JSON data to file /dev/full: write /dev/full: no space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto saved = savePrinterData({{"A", "B", "", ""}}, c.path);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), c.expected);
  }
  EXPECT_EQ(readFile(target), "precious");
}

}  // namespace
}  // namespace client
