#include "support/handoff/selection_file.hpp"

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

TEST(GetPrinterName, RemovesTheLastBracketedGroup) {
  struct Case {
    std::string line;
    std::string name;
  };
  const Case cases[] = {
      {"Office [Floor 2]", "Office"},
      {"   Office   [Floor 2]   ", "Office"},
      {"Office[Floor 2]", "Office"},
      {"Room [2] [Front desk]", "Room [2]"},
      {"Lab [Main [west]]", "Lab"},
      {"Office []", "Office"},
      {"[Front desk]", ""},
      {"Office", "Office"},
      {"Office]", "Office]"},
      {"Office [x]]", "Office [x]]"},
      {"Office [x[y]", "Office [x"},
      {"]", "]"},
      {"", ""},
      {" \t ", ""},
      // Unicode white space counts as white space.
      {"\u00A0Front Desk\u3000[Level 2]\u2028", "Front Desk"},
      {"Front Desk \u0085", "Front Desk"},
      // Bytes of other scripts are kept as they are.
      {"B\xC3\xBCro [Erdgeschoss]", "B\xC3\xBCro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    EXPECT_EQ(getPrinterName(c.line), c.name);
  }
}

class SelectionFile : public ::testing::Test {
 protected:
  testsupport::TempDir dir{testsupport::TempDir::Access::Everyone};
  std::string path = (dir.path() / "selected.txt").string();
};

TEST_F(SelectionFile, ReadsTheNamesOfTheChosenLines) {
  struct Case {
    std::string label;
    std::string content;
    std::vector<std::string> names;
  };
  const std::string longest(maxSelectionLineLength, 'x');
  const Case cases[] = {
      {"empty file", "", {}},
      {"line feeds", "Office [Floor 2]\nLab [Basement]\n", {"Office", "Lab"}},
      {"carriage returns", "Office [Floor 2]\r\nLab [Basement]\r\n", {"Office", "Lab"}},
      {"last line without line feed", "Office [Floor 2]\nLab [Basement]", {"Office", "Lab"}},
      {"last line with carriage return only", "Lab [Basement]\r", {"Lab"}},
      {"blank and group-only lines skipped", "\n  \n[Front desk]\r\n\t\nLab [Basement]\n\n", {"Lab"}},
      {"duplicates kept, order kept", "Lab [B]\nOffice [F]\nLab [B]\n", {"Lab", "Office", "Lab"}},
      {"only one carriage return dropped", "Lab\r\r\n", {"Lab"}},
      {"longest line", "Lab [B]\n" + longest + "\n", {"Lab", longest}},
      {"longest last line without line feed", longest, {longest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(path, c.content);
    auto names = getSelectedPrinters(path);
    ASSERT_TRUE(names.has_value()) << names.error().message();
    EXPECT_EQ(*names, c.names);
  }
}

TEST_F(SelectionFile, RefusesTheWholeFileForOneOverlongLine) {
  const std::string tooLong(maxSelectionLineLength + 1, 'x');
  for (const std::string& content : {"Lab [B]\n" + tooLong + "\nOffice [F]\n", "Lab [B]\n" + tooLong,
                                     "Lab [B]\n" + std::string(maxSelectionLineLength, 'x') + "\r\n"}) {
    SCOPED_TRACE(content.size());
    writeFile(path, content);
    auto names = getSelectedPrinters(path);
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error().message(), "error scanning file " + path + ": token too long");
  }
}

TEST_F(SelectionFile, ReportsAFileThatCannotBeOpenedOrRead) {
  auto missing = getSelectedPrinters(path);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "failed to open file " + path + ": open " + path + ": no such file or directory");

  for (const Planted& planted : plantedAt(maxSelectionFileSize, "Lab [B]\n")) {
    SCOPED_TRACE(planted.label);
    std::filesystem::remove_all(path);
    planted.plant(path);
    auto names = getSelectedPrinters(path);
    if (planted.cause.empty()) {
      ASSERT_TRUE(names.has_value()) << names.error().message();
      EXPECT_THAT(*names, ElementsAre("Lab"));
      continue;
    }
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error().message(), "failed to open file " + path + ": " + withPath(planted.cause, path));
  }
}

}  // namespace
}  // namespace handoff
