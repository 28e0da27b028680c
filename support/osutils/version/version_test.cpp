#include "support/osutils/version/version.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace version {
namespace {

using Values = std::optional<std::array<std::string, 3>>;

// A stand-in for the commands: each program prints its canned text into the
// buffer (emptied first, as the real executor does) or fails.
struct CannedCommand {
  std::string output;
  std::optional<std::string> error;
};

class CannedExecutor final : public Executor {
 public:
  CannedExecutor(executil::Buffer& output, std::map<std::string, CannedCommand> commands,
                 std::vector<std::string>& calls)
      : output_(output), commands_(std::move(commands)), calls_(calls) {}

  errors::Status Run(const std::string& program, const std::vector<std::string>& args) override {
    std::string call = program;
    for (const auto& arg : args) call += " " + arg;
    calls_.push_back(call);
    output_.Reset();
    const auto found = commands_.find(program);
    if (found == commands_.end()) return errors::fail("no such program " + program);
    (void)output_.write(found->second.output);  // a Buffer keeps every byte: its write never fails
    if (found->second.error) return errors::fail(*found->second.error);
    return {};
  }

 private:
  executil::Buffer& output_;
  std::map<std::string, CannedCommand> commands_;
  std::vector<std::string>& calls_;
};

ExecutorFactory cannedFactory(std::map<std::string, CannedCommand> commands, std::vector<std::string>& calls) {
  return [commands, &calls](executil::Buffer& output) -> std::unique_ptr<Executor> {
    return std::make_unique<CannedExecutor>(output, commands, calls);
  };
}

// --- names and words -----------------------------------------------------------

TEST(OsName, ReleaseNameFromMajorAndMinor) {
  struct Case {
    std::string product;
    std::string version;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Mac OS X", "10.15.7", "Mac OS X Catalina"},
      {"Mac OS X", "10.12", "Mac OS X Sierra"},
      {"Mac OS X", "10.13.6", "Mac OS X High Sierra"},
      {"Mac OS X", "10.14", "Mac OS X Mojave"},
      {"Mac OS X", "10.11.6", "Mac OS X 10.11.6"},
      {"Mac OS X", "10", "Mac OS X 10"},
      {"macOS", "11.7.10", "macOS Big Sur"},
      {"macOS", "12.0.1", "macOS Monterey"},
      {"macOS", "13.6", "macOS Ventura"},
      {"macOS", "14", "macOS Sonoma"},
      {"macOS", "15.1", "macOS Sequoia"},
      {"macOS", "26.0", "macOS 26.0"},
      {"macOS", "", "macOS "},
      {"macOS", "1.10", "macOS 1.10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(osName(c.product, c.version), c.expected);
  }
}

TEST(ConvertArch, KnownWordsAreRenamed) {
  struct Case {
    std::string machine;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"i386", "386"}, {"x86_64", "amd64"}, {"arm64", "arm64"}, {"aarch64", "aarch64"}, {"", ""}, {"I386", "I386"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(convertArch(c.machine), c.expected);
  }
}

// --- reading sw_vers -------------------------------------------------------------

TEST(MatchOSInformation, TakesTheRestOfEachKeysLine) {
  struct Case {
    std::string name;
    std::string text;
    Values expected;
  };
  using A = std::array<std::string, 3>;
  const std::vector<Case> cases = {
      {"tabs after the colons", "ProductName:\tmacOS\nProductVersion:\t14.5\nBuildVersion:\t23F79\n",
       A{"macOS", "14.5", "23F79"}},
      {"several tabs and trailing spaces kept raw",
       "ProductName:\t\tmacOS \nProductVersion:\t\t13.6\nBuildVersion:\t\t22G120\n", A{"macOS ", "13.6", "22G120"}},
      {"an extra line between the keys",
       "ProductName:\tmacOS\nProductVersion:\t13.4.1\nProductVersionExtra:\t(c)\nBuildVersion:\t22F770820d\n",
       A{"macOS", "13.4.1", "22F770820d"}},
      {"carriage returns stay in the raw value", "ProductName: macOS\r\nProductVersion: 14.5\r\nBuildVersion: 23F79\r\n",
       A{"macOS\r", "14.5\r", "23F79\r"}},
      {"text around the keys", "noise\nProductName: X\nmore\nProductVersion: 1\nBuildVersion: 2\ntrailer",
       A{"X", "1", "2"}},
      {"all on one line: each value stops where the next key begins",
       "ProductName: A ProductVersion: 1 BuildVersion: 2", A{"A ", "1 ", "2"}},
      {"the first name, but the last version and build",
       "ProductName: a\nProductName: b\nProductVersion: 1\nProductVersion: 2\nBuildVersion: x\nBuildVersion: y\n",
       A{"a", "2", "y"}},
      {"white space after the colon may span lines", "ProductName: \n macOS\nProductVersion:\n14\nBuildVersion:\n\tB\n",
       A{"macOS", "14", "B"}},
      {"a later version is ignored when no build follows it",
       "ProductName: a\nProductVersion: 1\nBuildVersion: x\nProductVersion: 2\n", A{"a", "1", "x"}},
      {"no white space after a colon", "ProductName:macOS\nProductVersion: 1\nBuildVersion: 2\n", std::nullopt},
      {"a key with nothing after it", "ProductName: a\nProductVersion: 1\nBuildVersion:\n", std::nullopt},
      {"white space before a line feed can be the value", "ProductName: a\nProductVersion: 1\nBuildVersion: \t \n",
       A{"a", "1", " "}},
      {"keys out of order", "BuildVersion: 2\nProductVersion: 1\nProductName: a\n", std::nullopt},
      {"missing build", "ProductName: a\nProductVersion: 1\n", std::nullopt},
      {"missing name", "ProductVersion: 1\nBuildVersion: 2\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"an empty name line followed by the version key", "ProductName:\nProductVersion: 1\nBuildVersion: 2\n",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matchOSInformation(c.text), c.expected);
  }
}

// The same pattern run by a backtracking engine, usable on short texts only.
Values matchWithRegex(const std::string& text) {
  static const std::regex pattern(
      "ProductName:[\\t\\n\\f\\r ]+([^\\n]+)[\\s\\S]*"
      "ProductVersion:[\\t\\n\\f\\r ]+([^\\n]+)[\\s\\S]*"
      "BuildVersion:[\\t\\n\\f\\r ]+([^\\n]+)");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  return std::array<std::string, 3>{match[1].str(), match[2].str(), match[3].str()};
}

TEST(MatchOSInformation, AgreesWithABacktrackingEngineOnShortTexts) {
  // Keys, parts of keys, the pattern's white space and its neighbours.
  const std::vector<std::string> pieces = {"ProductName:", "ProductVersion:", "BuildVersion:", " ", "\t", "\n",
                                           "\r", "\v", "\f", "a", "1", "Product", "Version:", " ", "\n", "x"};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 4);
  auto some = [&] {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    return text;
  };
  const std::vector<std::string> spaces = {"", " ", "\t", "\n", "\r", " \n "};
  std::uniform_int_distribution<std::size_t> pickSpace(0, spaces.size() - 1);
  auto key = [&](const std::string& name) { return name + spaces[pickSpace(random)] + some(); };
  int matched = 0;
  for (int round = 0; round < 1500; ++round) {
    // Every other text holds the three keys in order, so that matches are common.
    const std::string text = round % 2 == 0
                                 ? some() + key("ProductName:") + key("ProductVersion:") + key("BuildVersion:")
                                 : some() + some() + some() + some();
    const auto expected = matchWithRegex(text);
    if (expected) ++matched;
    ASSERT_EQ(matchOSInformation(text), expected) << testing::PrintToString(text);
  }
  EXPECT_GT(matched, 150);
}

TEST(MatchOSInformation, LargeAndOddTextsFinishQuickly) {
  struct Case {
    std::string name;
    std::string text;
    Values expected;
  };
  using A = std::array<std::string, 3>;
  const std::size_t mb = 1 << 20;
  auto repeat = [](const std::string& piece, std::size_t total) {
    std::string text;
    while (text.size() < total) text += piece;
    return text;
  };
  const std::string oneLine = repeat("ProductName: a ProductVersion: 1 ", mb);
  static constexpr char oddBytes[] = "ProductName: \xff\xfe\0x\nProductVersion: \x80\nBuildVersion: \x01";
  const std::vector<Case> cases = {
      {"a megabyte between the keys",
       "ProductName: macOS\n" + std::string(mb, 'x') + "\nProductVersion: 1\nBuildVersion: 2\n", A{"macOS", "1", "2"}},
      {"a megabyte long value", "ProductName: " + std::string(mb, 'n') + "\nProductVersion: 1\nBuildVersion: 2",
       A{std::string(mb, 'n'), "1", "2"}},
      {"a megabyte of white space after a key",
       "ProductName:" + std::string(mb, ' ') + "\nProductVersion: 1\nBuildVersion: 2", A{" ", "1", "2"}},
      {"a megabyte of name keys", repeat("ProductName: ", mb), std::nullopt},
      {"a megabyte of keys on one line: the name runs to the last version",
       oneLine + "BuildVersion: z", A{oneLine.substr(13, oneLine.size() - 13 - 18), "1 ", "z"}},
      {"a megabyte of lines with empty values: each value is the next key",
       repeat("ProductName:\nProductVersion:\nBuildVersion:\n", mb),
       A{"ProductVersion:", "BuildVersion:", "ProductName:"}},
      {"a megabyte of line feeds", std::string(mb, '\n'), std::nullopt},
      {"bytes that are not text", std::string(oddBytes, sizeof oddBytes - 1),
       A{std::string("\xff\xfe\0x", 4), "\x80", "\x01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(matchOSInformation(c.text), c.expected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

// --- info through an executor factory ---------------------------------------------------

TEST(Info, ReadsUnameAndSwVers) {
  struct Case {
    std::string name;
    std::string uname;
    std::string swVers;
    Data expected;
  };
  const std::vector<Case> cases = {
      {"Sonoma on Apple silicon", "arm64\n", "ProductName:\tmacOS\nProductVersion:\t14.5\nBuildVersion:\t23F79\n",
       Data{"darwin", "14.5", "23F79", "macOS Sonoma", "arm64", false}},
      {"Catalina on Intel", "x86_64\n",
       "ProductName:\tMac OS X\nProductVersion:\t10.15.7\nBuildVersion:\t19H2026\n",
       Data{"darwin", "10.15.7", "19H2026", "Mac OS X Catalina", "amd64", false}},
      {"a release older than the table", "i386\n",
       "ProductName:\tMac OS X\nProductVersion:\t10.11.6\nBuildVersion:\t15G31\n",
       Data{"darwin", "10.11.6", "15G31", "Mac OS X 10.11.6", "386", false}},
      {"a release newer than the table", " arm64 \n",
       "ProductName:\t\tmacOS\nProductVersion:\t\t26.0\nBuildVersion:\t\t25A354\n",
       Data{"darwin", "26.0", "25A354", "macOS 26.0", "arm64", false}},
      {"values are trimmed", "arm64", "ProductName:  macOS  \r\nProductVersion: 15.1 \r\nBuildVersion: 24B83\t\r\n",
       Data{"darwin", "15.1", "24B83", "macOS Sequoia", "arm64", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    const auto data = info(cannedFactory({{"uname", {c.uname, {}}}, {"sw_vers", {c.swVers, {}}}}, calls));
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(*data, c.expected);
    EXPECT_EQ(calls, (std::vector<std::string>{"uname -m", "sw_vers"}));
  }
}

TEST(Info, Failures) {
  struct Case {
    std::string name;
    std::map<std::string, CannedCommand> commands;
    std::string message;
    std::string cause;  // empty: no wrapped cause
    std::vector<std::string> calls;
  };
  const std::string swVers = "ProductName:\tmacOS\nProductVersion:\t14.5\nBuildVersion:\t23F79\n";
  const std::vector<Case> cases = {
      {"uname fails",
       {{"uname", {"", "exit status 1"}}, {"sw_vers", {swVers, {}}}},
       "get system information: exit status 1", "exit status 1", {"uname -m"}},
      {"sw_vers fails",
       {{"uname", {"arm64\n", {}}}, {"sw_vers", {"partial", "signal: killed"}}},
       "get OS information: signal: killed", "signal: killed", {"uname -m", "sw_vers"}},
      {"sw_vers lacks the build",
       {{"uname", {"arm64\n", {}}}, {"sw_vers", {"ProductName:\tmacOS\nProductVersion:\t14.5\n", {}}}},
       "no expected OS information found: ProductName:\tmacOS\nProductVersion:\t14.5\n", "",
       {"uname -m", "sw_vers"}},
      {"sw_vers prints nothing",
       {{"uname", {"arm64\n", {}}}, {"sw_vers", {"", {}}}},
       "no expected OS information found: ", "", {"uname -m", "sw_vers"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    const auto data = info(cannedFactory(c.commands, calls));
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message(), c.message);
    if (c.cause.empty()) {
      EXPECT_EQ(data.error().cause(), nullptr);
    } else {
      ASSERT_NE(data.error().cause(), nullptr);
      EXPECT_EQ(data.error().cause()->message(), c.cause);
    }
    EXPECT_EQ(calls, c.calls);
  }
}

// --- the default executor, with real uname and a stand-in for the macOS-only sw_vers ---

class StandInPath : public testing::Test {
 protected:
  void SetUp() override {
    savedPath_ = std::getenv("PATH");
    ::setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }
  void addProgram(const std::string& name, const std::string& script) {
    const auto path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

 private:
  testsupport::TempDir scratch_;
  std::filesystem::path dir_ = scratch_.path();
  std::string savedPath_;
};

TEST_F(StandInPath, DefaultExecutorCollectsBothStreamsInTheCLocale) {
  // The name goes to standard error and the build carries the locale the
  // command saw, so both the shared buffer and the environment show.
  addProgram("sw_vers",
             "printf 'ProductName:\\tmacOS\\n' >&2\n"
             "printf 'ProductVersion:\\t14.5\\nBuildVersion:\\t%s-%s-[%s]\\n' \"$LC_ALL\" \"$LANG\" \"${SOFTWARE-unset}\"\n");
  ::setenv("LANG", "de_DE.UTF-8", 1);
  const auto data = info(executorFactory);
  ::unsetenv("LANG");
  ASSERT_TRUE(data) << data.error().message();
  EXPECT_EQ(data->Name, "macOS Sonoma");
  EXPECT_EQ(data->Number, "14.5");
  EXPECT_EQ(data->Build, "C-C-[]");
  EXPECT_FALSE(data->Arch.empty());
  EXPECT_EQ(data->Arch.find_first_of(" \t\n"), std::string::npos);
}

TEST_F(StandInPath, DefaultExecutorReportsTheFailingCommand) {
  struct Case {
    std::string name;
    std::string swVers;  // empty: no stand-in
    std::string message;
  };
  const std::vector<Case> cases = {
      {"sw_vers missing", "", "get OS information: exec: \"sw_vers\": executable file not found in $PATH"},
      {"sw_vers fails", "exit 3\n", "get OS information: exit status 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.swVers.empty()) addProgram("sw_vers", c.swVers);
    const auto data = info(executorFactory);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message(), c.message);
  }
}

}  // namespace
}  // namespace version
