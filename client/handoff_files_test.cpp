#include "client/handoff_files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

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

TEST(MayReplace, InAStickyFolderOnlyTheOwnersAndRootMay) {
  struct Case {
    uid_t self;
    uid_t entryOwner;
    uid_t folderOwner;
    bool sticky;
    bool expected;
  };
  const Case cases[] = {
      {1000, 65534, 0, true, false},    // another user's file in /tmp
      {1000, 1000, 0, true, true},      // the user's own file
      {0, 65534, 0, true, true},        // root replaces anyone's
      {1000, 65534, 1000, true, true},  // the user's own sticky folder
      {1000, 65534, 0, false, true},    // no sticky bit: write access decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.self << " " << c.entryOwner << " " << c.folderOwner << " " << c.sticky);
    EXPECT_EQ(mayReplace(c.self, c.entryOwner, c.folderOwner, c.sticky), c.expected);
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

  static struct stat statusOf(const std::filesystem::path& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
  }
  static mode_t modeOf(const std::filesystem::path& path) { return statusOf(path).st_mode & 07777; }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TempDir dir;
  mode_t previousMask = 0;
};

// Every write to a file fails with "file too large" while the object lives.
class NoFileMayGrow {
 public:
  NoFileMayGrow() : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit none{0, previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoFileMayGrow() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  NoFileMayGrow(const NoFileMayGrow&) = delete;
  NoFileMayGrow& operator=(const NoFileMayGrow&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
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

}  // namespace
}  // namespace client
