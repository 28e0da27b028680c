#include "support/osutils/version/version_linux.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace version {
namespace {

using Values = std::map<std::string, std::string>;

TEST(ParseOSRelease, ReadsAssignmentsLikeAShell) {
  struct Case {
    std::string name;
    std::string text;
    Values expected;
  };
  const std::vector<Case> cases = {
      {"a typical file",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n",
       {{"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"}, {"NAME", "Debian GNU/Linux"}, {"VERSION_ID", "12"},
        {"ID", "debian"}}},
      {"single quotes keep backslashes", "A='x\\y \"z\"'\n", {{"A", "x\\y \"z\""}}},
      {"escapes inside double quotes", "A=\"say \\\"hi\\\" \\$HOME \\\\ \\n\"\n", {{"A", "say \"hi\" $HOME \\ \\n"}}},
      {"an unquoted backslash escapes the next character", "A=a\\ b\n", {{"A", "a b"}}},
      {"comments, blank lines and surrounding white space", "# comment\n\n   \n  A=1  \n\t# B=2\n", {{"A", "1"}}},
      {"lines without a valid name are skipped", "=x\nno equals\nBAD-NAME=1\n1A=ok\nA B=2\n", {{"1A", "ok"}}},
      {"the last assignment wins", "A=1\nA=2\n", {{"A", "2"}}},
      {"an empty value", "A=\nB=\"\"\n", {{"A", ""}, {"B", ""}}},
      {"an unterminated quote runs to the end of the line", "A=\"open\nB=2\n", {{"A", "open"}, {"B", "2"}}},
      {"carriage returns and no final line feed", "A=1\r\nB=\"2\"\r\nC=3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
      {"a trailing backslash", "A=x\\", {{"A", "x\\"}}},
      {"further = signs belong to the value", "A=b=c\n", {{"A", "b=c"}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseOSRelease(c.text), c.expected);
  }
}

TEST(ParseOSRelease, AnyBytesAreSafe) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string alphabet = "AB=\"'\\#\n\r \t";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = 0; n < 64; ++n) {
      text += round % 2 == 0 ? static_cast<char>(byte(random)) : alphabet[pick(random)];
    }
    const auto values = parseOSRelease(text);
    for (const auto& [name, value] : values) {
      EXPECT_FALSE(name.empty());
      EXPECT_EQ(name.find_first_of("= \n"), std::string::npos);
      EXPECT_EQ(value.find('\n'), std::string::npos);
    }
  }
}

// A factory whose uname prints `machine` or fails.
ExecutorFactory unameFactory(std::optional<std::string> machine) {
  class Uname final : public Executor {
   public:
    Uname(executil::Buffer& output, std::optional<std::string> machine)
        : output_(output), machine_(std::move(machine)) {}
    errors::Status Run(const std::string& program, const std::vector<std::string>& args) override {
      if (program != "uname" || args != std::vector<std::string>{"-m"}) return errors::fail("unexpected command");
      if (!machine_) return errors::fail("exit status 1");
      output_.Reset();
      return output_.write(*machine_);
    }

   private:
    executil::Buffer& output_;
    std::optional<std::string> machine_;
  };
  return [machine](executil::Buffer& output) -> std::unique_ptr<Executor> {
    return std::make_unique<Uname>(output, machine);
  };
}

class OSReleaseFile : public testing::Test {
 protected:
  std::string write(const std::string& content) {
    const auto path = dir_ / "os-release";
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::string missing() const { return (dir_ / "missing").string(); }

 private:
  testsupport::TempDir scratch_;
  std::filesystem::path dir_ = scratch_.path();
};

TEST_F(OSReleaseFile, LinuxInfoCombinesUnameAndOSRelease) {
  struct Case {
    std::string name;
    std::string machine;
    std::string osRelease;
    Data expected;
  };
  const std::vector<Case> cases = {
      {"Debian on Intel", "x86_64\n",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
       Data{"linux", "12", "", "Debian GNU/Linux 12 (bookworm)", "amd64", false}},
      {"a rolling release with a build", "aarch64\n", "PRETTY_NAME='Arch Linux'\nBUILD_ID=rolling\n",
       Data{"linux", "", "rolling", "Arch Linux", "aarch64", false}},
      {"no keys at all", "i386", "# nothing here\n", Data{"linux", "", "", "Linux", "386", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = linuxInfo(unameFactory(c.machine), write(c.osRelease));
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(*data, c.expected);
  }
}

TEST_F(OSReleaseFile, LinuxInfoFailures) {
  const auto unameFails = linuxInfo(unameFactory(std::nullopt), write("A=1\n"));
  ASSERT_FALSE(unameFails);
  EXPECT_EQ(unameFails.error().message(), "get system information: exit status 1");

  const auto noFile = linuxInfo(unameFactory("x86_64\n"), missing());
  ASSERT_FALSE(noFile);
  EXPECT_EQ(noFile.error().message(), "get OS information: open " + missing() + ": no such file or directory");
  ASSERT_NE(noFile.error().cause(), nullptr);
}

TEST(Info, DescribesThisLinuxMachine) {
  const auto data = Info();
  ASSERT_TRUE(data) << data.error().message();
  EXPECT_EQ(data->OS, "linux");
  EXPECT_FALSE(data->Name.empty());
  EXPECT_FALSE(data->Arch.empty());
  EXPECT_EQ(data->Arch.find_first_of(" \t\n"), std::string::npos);
  EXPECT_FALSE(data->IsServer);
}

}  // namespace
}  // namespace version
