#include "support/handoff/names_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>

#include <fmt/format.h>

#include "support/handoff/handoff_test_support.hpp"
#include "support/handoff/printers_file.hpp"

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

TEST_F(HandOffFiles, NamesFileKeepsTheListOrderOfPrintersOfTheSameName) {
  // Enough printers that the sort is not a plain insertion sort.
  std::vector<PrinterJSON> printers;
  std::string expected;
  for (int i = 0; i < 40; ++i) printers.push_back({i % 2 == 0 ? "Same" : "Other", fmt::format("{:02d}", 39 - i), "", ""});
  for (int i = 1; i < 40; i += 2) expected += fmt::format("Other [{:02d}]\n", 39 - i);
  for (int i = 0; i < 40; i += 2) expected += fmt::format("Same [{:02d}]\n", 39 - i);
  const auto path = dir.path() / "names.txt";
  ASSERT_TRUE(savePrinterNames(printers, path).has_value());
  EXPECT_EQ(readFile(path), expected);
}

// The fetch run hands over one list per reply. Names of several lists sort
// together, and equal names keep the lists' order even where a later list
// lies lower in memory than an earlier one.
TEST_F(HandOffFiles, NamesFileOfSeveralListsIsTheFileOfTheirListsJoined) {
  // One block of records; the lists are spans into it, in any order.
  const std::vector<PrinterView> block = {
      {"Same", "4", "", ""}, {"Other", "5", "", ""}, {"Same", "6", "", ""},  // [0, 3): the last list
      {"Same", "2", "", ""}, {"Alpha", "3", "", ""},                         // [3, 5): the second
      {"Same", "0", "", ""}, {"Zeta", "1", "", ""},                          // [5, 7): the first
  };
  const std::span<const PrinterView> all(block);
  struct Case {
    std::string name;
    std::vector<std::span<const PrinterView>> lists;
    std::string want;
  };
  const Case cases[] = {
      {"later lists lower in memory",
       {all.subspan(5, 2), all.subspan(3, 2), all.subspan(0, 3)},
       "Alpha [3]\nOther [5]\nSame [0]\nSame [2]\nSame [4]\nSame [6]\nZeta [1]\n"},
      {"empty lists among them",
       {all.subspan(0, 0), all.subspan(3, 2), all.subspan(7, 0), all.subspan(0, 3)},
       "Alpha [3]\nOther [5]\nSame [2]\nSame [4]\nSame [6]\n"},
      {"no lists", {}, ""},
      {"only empty lists", {all.subspan(0, 0), all.subspan(7, 0)}, ""},
  };
  const auto path = dir.path() / "names.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = writePrinterNames(c.lists, path);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    ASSERT_TRUE(placePrinterNames(*file, path).has_value());
    EXPECT_EQ(readFile(path), c.want);
  }
}

TEST_F(HandOffFiles, NamesFileOfSeveralListsNamesThePrinterWhoseLineIsTooLong) {
  const std::string longName(maxNamesLineLength, 'n');
  const std::vector<PrinterView> first = {{"Lab", "", "", ""}};
  const std::vector<PrinterView> second = {{"Office", "", "", ""}, {longName, "", "", ""}};
  const std::vector<std::span<const PrinterView>> lists = {first, second};
  const auto path = dir.path() / "names.txt";
  auto file = writePrinterNames(lists, path);
  ASSERT_FALSE(file.has_value());
  EXPECT_THAT(file.error().message(), StartsWith("the line of printer " + longName + " in the names file"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HandOffFiles, NamesFileIsEmptyForNoPrintersAndReplacesAnOlderFileWithANewOne) {
  const auto path = dir.path() / "names.txt";
  writeFile(path, "Old [printer]\nOther [one]\n");
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(savePrinterNames({}, path).has_value());
  EXPECT_EQ(readFile(path), "");
  EXPECT_EQ(modeOf(path), 0666u);
}

// Both files sit at fixed names in a shared folder: whatever another user
// put at the path beforehand is replaced by a file of the client's own.
TEST_F(HandOffFiles, BothFilesReplaceWhateverWasPlantedAtTheirPath) {
  const std::vector<PrinterJSON> printers = {{"Front Desk", "Level 2", "none", "https://A:9164"}};
  struct Writer {
    std::string name;
    std::function<errors::Status(const std::string&)> save;
    std::string content;
    mode_t mode;
  };
  const Writer writers[] = {
      {"names file", [&](const std::string& path) { return savePrinterNames(printers, path); }, "Front Desk [Level 2]\n",
       0666},
      {"printers file", [&](const std::string& path) { return savePrinterData(printers, path); }, printersJSON(printers),
       0644},
  };
  const auto path = dir.path() / "handoff";
  const auto precious = dir.path() / "precious";
  struct Plant {
    std::string name;
    std::function<void()> plant;
  };
  const Plant plants[] = {
      {"a symbolic link to another file", [&] { std::filesystem::create_symlink(precious, path); }},
      {"a named pipe nobody reads", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
      {"another user's writable file", [&] {
         writeFile(path, "theirs");
         ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         ASSERT_EQ(chmod(path.c_str(), 0666), 0);
       }},
      {"a huge sparse file", [&] {
         writeFile(path, "");
         std::filesystem::resize_file(path, std::uintmax_t{1} << 40);
       }},
  };
  for (const Writer& writer : writers) {
    for (const Plant& plant : plants) {
      SCOPED_TRACE(writer.name + ", " + plant.name);
      std::filesystem::remove_all(path);
      writeFile(precious, "precious");
      plant.plant();

      const auto saved = writer.save(path.string());

      ASSERT_TRUE(saved.has_value()) << saved.error().message();
      const struct stat info = statusOf(path);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_uid, geteuid());
      EXPECT_EQ(info.st_mode & 07777, writer.mode);
      EXPECT_EQ(readFile(path), writer.content);
      EXPECT_EQ(readFile(precious), "precious");
      EXPECT_EQ(entries(), (std::set<std::string>{"handoff", "precious"}));
    }
  }
}

TEST_F(HandOffFiles, NamesFileThatCannotBeCreatedIsReported) {
  const auto folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  const auto saved = savePrinterNames({{"A", "B", "", ""}}, folder);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(),
            "failed to create file " + folder.string() + ": replace " + folder.string() + ": is a directory");
  EXPECT_EQ(entries(), std::set<std::string>{"folder"});
}

TEST_F(HandOffFiles, NamesFileWriteFailureNamesThePrinterWhoseLineFilledTheBuffer) {
  // 100-byte lines: the buffer of 4096 bytes is first written out while the
  // 41st line (p040) goes into it.
  std::vector<PrinterJSON> printers;
  for (int i = 0; i < 60; ++i) printers.push_back({fmt::format("p{:03d}", i), std::string(92, 'x'), "", ""});
  const auto path = dir.path() / "names.txt";
  writeFile(path, "earlier");
  errors::Status saved;
  {
    const NoFileMayGrow noGrowth;
    saved = savePrinterNames(printers, path);
  }
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "failed to write line for printer p040: write " + path.string() + ": file too large");
  EXPECT_EQ(readFile(path), "earlier");
  EXPECT_EQ(entries(), std::set<std::string>{"names.txt"});
}

TEST_F(HandOffFiles, NamesFileThatFitsTheBufferStillReportsAFailedWrite) {
  const auto path = dir.path() / "names.txt";
  errors::Status saved;
  {
    const NoFileMayGrow noGrowth;
    saved = savePrinterNames({{"Front Desk", "Level 2", "", ""}}, path);
  }
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "failed to write file " + path.string() + ": write " + path.string() + ": file too large");
  EXPECT_TRUE(entries().empty());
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

// The names file is never larger than its reader takes, nor holds a line
// longer than a selection line may be: such a list is refused before
// anything is written, and the error names the file, the limit and, for a
// line, the printer.
TEST_F(HandOffFiles, NamesFileKeepsToTheLimitsItsReadersShare) {
  const auto path = dir.path() / "names.txt";
  // A name of three bytes, and " [" and "]" around the description.
  const std::size_t longestDescription = maxNamesLineLength - 3 - 3;
  struct Case {
    const char* what;
    std::vector<PrinterJSON> printers;
    std::string error;  // empty: written; PATH stands for the path
  };
  std::vector<PrinterJSON> tooMany;
  // 257 lines of 65,536 bytes each: one line feed more than 16 MiB.
  for (int i = 0; i < 257; ++i) tooMany.push_back({fmt::format("{:03d}", i), std::string(longestDescription, 'd')});
  std::vector<PrinterJSON> justFits(tooMany.begin(), tooMany.end() - 1);
  const Case cases[] = {
      {"the longest line", {{"Lab", std::string(longestDescription, 'd')}}, ""},
      {"one byte longer", {{"Lab", std::string(longestDescription + 1, 'd')}},
       fmt::format("the line of printer Lab in the names file PATH is {} bytes long, more than the limit of {} "
                   "bytes a line",
                   maxNamesLineLength + 1, maxNamesLineLength)},
      {"long, but cut by a line feed", {{"Lab", std::string(longestDescription, 'd') + "\nmore"}}, ""},
      {"a file of the largest size", justFits, ""},
      {"one more line",
       tooMany,
       fmt::format("the names file PATH would hold {} bytes, more than its limit of {} bytes",
                   257 * (maxNamesLineLength + 1), maxNamesFileSize)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path, "earlier");
    const errors::Status saved = savePrinterNames(c.printers, path);
    if (c.error.empty()) {
      EXPECT_TRUE(saved.has_value()) << saved.error().message();
      continue;
    }
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), withPath(c.error, path));
    EXPECT_EQ(readFile(path), "earlier");
    EXPECT_EQ(entries(), std::set<std::string>{"names.txt"});
  }
}

}  // namespace
}  // namespace handoff
