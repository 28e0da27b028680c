#include "client/ppd_generator.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/captured_log.hpp"
#include "client/test_standins.hpp"
#include "support/process/process.hpp"

namespace client {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string& standInTool = testing::standInTool();

TEST(PatchPPD, RenamesEveryPlaceholderModelToken) {
  struct Case {
    std::string content;
    std::string patched;
  };
  const Case cases[] = {
      {"*ModelName: \"HP\"\n", "*ModelName: \"HP\"\n"},
      {"*ModelName: \"Unknown-AirPrint\"\n", "*ModelName: \"Vantrosa-AirPrint\"\n"},
      {"Unknown-AirPrint Unknown-AirPrint\nUnknown-AirPrint", "Vantrosa-AirPrint Vantrosa-AirPrint\nVantrosa-AirPrint"},
      {"Unknown-AirPrintUnknown-AirPrint", "Vantrosa-AirPrintVantrosa-AirPrint"},
      {"Unknown-Unknown-AirPrint", "Unknown-Vantrosa-AirPrint"},
      {"unknown-airprint Unknown-AirPrin", "unknown-airprint Unknown-AirPrin"},
      {std::string("\0Unknown-AirPrint\xFF", 18), std::string("\0Vantrosa-AirPrint\xFF", 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    EXPECT_EQ(patchPPD(c.content), c.patched);
  }
}

class WritePPD : public ::testing::Test {
 protected:
  testsupport::TempDir dir{client::testing::everyoneWrites};
  std::filesystem::path file = dir.path() / "out.ppd";
};

TEST_F(WritePPD, WritesThePatchedContent) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  auto written = writePPD(fd, "*NickName: \"Unknown-AirPrint\"\n");
  ::close(fd);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(testing::readFile(file), "*NickName: \"Vantrosa-AirPrint\"\n");
}

TEST_F(WritePPD, RefusesEmptyContentWithoutWriting) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  auto written = writePPD(fd, "");
  ::close(fd);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "PPD content from command is empty");
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST_F(WritePPD, ReportsAFailedWrite) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  auto written = writePPD(fd, "*PPD-Adobe: \"4.3\"\n");
  ::close(fd);
  ASSERT_FALSE(written.has_value());
  EXPECT_THAT(written.error().message(), HasSubstr("no space left on device"));
}

TEST_F(WritePPD, ReportsAShortWrite) {
  // A non-blocking pipe that holds one page takes only part of two pages.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  const std::string content(2 * 4096, '*');
  auto written = writePPD(fds[1], content);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_FALSE(written.has_value());
}

// Runs the stand-in tool with TMPDIR pointing at a fresh folder and its calls
// recorded.
class Generate : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::useStandInTool(tmp, calls);
  }
  void TearDown() override { testing::forgetStandInTool(); }

  std::vector<std::filesystem::path> temporaryFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) files.push_back(entry.path());
    return files;
  }

  // The tool's output when run directly, for comparison.
  static std::string directOutput() {
    testsupport::TempDir scratch{client::testing::everyoneWrites};
    const std::string out = (scratch.path() / "out").string();
    const std::string command = "env -u PPD_TOOL_STANDIN_CALLS '" + standInTool + "' > '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testing::readFile(out);
  }

  testsupport::TempDir dir{client::testing::everyoneWrites};
  std::filesystem::path tmp = dir.path() / "tmp";
  std::filesystem::path calls = dir.path() / "calls";
  const std::vector<std::string> arguments = {"ipps://192.0.2.10:9164/printers/Front%20Desk", ""};
  testing::CapturedLog log;
};

TEST_F(Generate, SavesThePatchedPPDInANewPrivateTemporaryFile) {
  const std::string expected = patchPPD(directOutput());
  ASSERT_THAT(expected, HasSubstr("Vantrosa-AirPrint"));

  auto path = PPDGenerator{standInTool, 10s}.Generate(arguments);
  ASSERT_TRUE(path.has_value()) << path.error().message();

  const std::filesystem::path saved(*path);
  EXPECT_EQ(saved.parent_path(), tmp);
  EXPECT_TRUE(std::regex_match(saved.filename().string(), std::regex(R"(vantrosa-client\.[0-9]+\.ppd)")))
      << saved.filename();
  struct stat info {};
  ASSERT_EQ(::stat(saved.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(testing::readFile(saved), expected);
  EXPECT_THAT(testing::readFile(saved), ::testing::Not(HasSubstr("Unknown-AirPrint")));

  // Two arguments, the second one empty, each passed as one argument.
  EXPECT_EQ(testing::readFile(calls), "argc: 2\narg: ipps://192.0.2.10:9164/printers/Front%20Desk\narg: \n");
  EXPECT_EQ(log.withoutSources(),
            "DEV: Calling \"" + standInTool + "\": [ipps://192.0.2.10:9164/printers/Front%20Desk ]\n");
}

TEST_F(Generate, NeverReusesAFile) {
  auto first = PPDGenerator{standInTool, 10s}.Generate(arguments);
  auto second = PPDGenerator{standInTool, 10s}.Generate(arguments);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(temporaryFiles().size(), 2u);
}

TEST_F(Generate, JoinsATemporaryDirectoryWithATrailingSlash) {
  setenv("TMPDIR", (tmp.string() + "/").c_str(), 1);
  auto path = PPDGenerator{standInTool, 10s}.Generate(arguments);
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_THAT(*path, StartsWith(tmp.string() + "/vantrosa-client."));
  EXPECT_THAT(*path, ::testing::Not(HasSubstr("//")));
}

TEST_F(Generate, DrainsLargeOutputOnBothStreams) {
  setenv("PPD_TOOL_STANDIN_MODE", "noisy", 1);
  auto path = PPDGenerator{standInTool, 10s}.Generate(arguments);
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_GT(std::filesystem::file_size(*path), 150000u);  // more than a pipe holds, within maxPPDBytes
  // Only the start of the error output is logged.
  EXPECT_THAT(log.text(), HasSubstr("DEV: Stderr from \"" + standInTool + "\": " + std::string(maxToolErrorBytes, 'e') +
                                        " [" + std::to_string(300000 - maxToolErrorBytes) + " more bytes not kept] {"));
}

TEST_F(Generate, FailsOnAToolThatPrintsNothingAndLeavesTheEmptyFile) {
  setenv("PPD_TOOL_STANDIN_MODE", "empty", 1);
  auto path = PPDGenerator{standInTool, 10s}.Generate(arguments);
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().message(), "failed to write PPD: PPD content from command is empty");
  const auto files = temporaryFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(files.front()), 0u);
}

// What the gate refuses never reaches the file that root hands to lpadmin.
TEST_F(Generate, RefusesAPPDThatTheGateRefusesAndWritesNothingOfIt) {
  setenv("PPD_TOOL_STANDIN_MODE", "injected", 1);
  auto path = PPDGenerator{standInTool, 10s}.Generate(arguments);
  ASSERT_FALSE(path.has_value());
  EXPECT_THAT(path.error().message(), StartsWith("the PPD from \"" + standInTool + "\" is refused: line 12: "));
  EXPECT_THAT(path.error().message(), HasSubstr("foomatic-rip"));
  const auto files = temporaryFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(files.front()), 0u);
}

TEST_F(Generate, ReportsAFailedToolWithItsTrimmedStandardError) {
  setenv("PPD_TOOL_STANDIN_MODE", "fail", 1);
  auto path = PPDGenerator{standInTool, 10s}.Generate(arguments);
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().message(), "command \"" + standInTool +
                                        "\" failed: exit status 3; stderr: ERROR: Unable to create PPD file: "
                                        "printer unreachable");
  // The log has the standard error untrimmed, its line break included.
  EXPECT_EQ(log.withoutSources(),
            "DEV: Calling \"" + standInTool + "\": [ipps://192.0.2.10:9164/printers/Front%20Desk ]\n"
            "DEV: Stderr from \"" + standInTool + "\":   ERROR: Unable to create PPD file: printer unreachable  \n\n");
  ASSERT_EQ(temporaryFiles().size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(temporaryFiles().front()), 0u);
}

TEST_F(Generate, KillsAToolThatHangsAtTheTimeLimit) {
  setenv("PPD_TOOL_STANDIN_MODE", "hang", 1);
  const auto started = std::chrono::steady_clock::now();
  auto path = PPDGenerator{standInTool, 300ms}.Generate(arguments);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(path.has_value());
  EXPECT_THAT(path.error().message(), StartsWith("command \"" + standInTool + "\" failed: "));
  EXPECT_THAT(path.error().message(), HasSubstr("; stderr: waiting for the printer"));
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);
  ASSERT_EQ(temporaryFiles().size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(temporaryFiles().front()), 0u);
}

TEST_F(Generate, StopsAToolWhoseOutputNeverEnds) {
  setenv("PPD_TOOL_STANDIN_MODE", "endless", 1);
  auto path = PPDGenerator{standInTool, 60s}.Generate(arguments);
  ASSERT_FALSE(path.has_value());
  EXPECT_TRUE(path.error().is(process::ErrOutputTooLarge));
  EXPECT_EQ(path.error().message(),
            "command \"" + standInTool + "\" failed: output too large: more than " + std::to_string(maxPPDBytes) +
                " bytes; stderr: ");
  ASSERT_EQ(temporaryFiles().size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(temporaryFiles().front()), 0u);
}

TEST_F(Generate, ReportsAToolThatCannotBeStarted) {
  const std::string missing = (dir.path() / "no-such-tool").string();
  auto path = PPDGenerator{missing, 10s}.Generate(arguments);
  ASSERT_FALSE(path.has_value());
  EXPECT_THAT(path.error().message(), StartsWith("command \"" + missing + "\" failed: "));
  // Run as root, the tool is started as nobody through setpriv and env, and
  // env reports the missing program.
  if (geteuid() != 0) {
    EXPECT_THAT(path.error().message(), ::testing::EndsWith("; stderr: "));
  }
  EXPECT_EQ(temporaryFiles().size(), 1u);
}

TEST_F(Generate, ReturnsTheSystemErrorWhenNoTemporaryFileCanBeMade) {
  const std::string missingDir = (dir.path() / "missing").string();
  setenv("TMPDIR", missingDir.c_str(), 1);
  auto path = PPDGenerator{standInTool, 10s}.Generate(arguments);
  ASSERT_FALSE(path.has_value());
  EXPECT_TRUE(std::regex_match(path.error().message(),
                               std::regex("open " + missingDir + R"(/vantrosa-client\.[0-9]+\.ppd: no such file or directory)")))
      << path.error().message();
  EXPECT_FALSE(std::filesystem::exists(calls)) << "the tool must not run";
}

}  // namespace
}  // namespace client
