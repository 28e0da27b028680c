// Runs the built client as the installer does, in a fresh working folder,
// and checks what reaches standard output, standard error, installer.log
// and the exit status.

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/commandline/commandline.hpp"
#include "client/test_standins.hpp"
#include "support/process/process.hpp"

namespace client {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

const std::string kClient = VANTROSA_BINARY_DIR "/bin/print-setup-client";

// A fetch run that gets as far as its first connection: nothing listens on
// port 1 of the loopback address.
const std::vector<std::string> kFailingFetch = {"-fetch", "-useSSL=false", "127.0.0.1_1"};

struct ClientOutcome {
  process::Exit exit;
  std::string out;
  std::string err;
};

int currentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A log line of the entry's own source: label, message, source object.
std::regex entryLine(const std::string& label, const std::string& messagePattern) {
  return std::regex(label + ": " + messagePattern + R"( \{"src":"main\.cpp:\d+"\})");
}

std::string escapeRegex(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

class ClientRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialogs are never answered by a user here.
    standIns.addDialogProgram();
    standIns.addHostFactPrograms();
    previousDir = fs::current_path();
    fs::current_path(workDir.path());
  }
  void TearDown() override { fs::current_path(previousDir); }

  // `env`, when given, is the client's whole environment.
  ClientOutcome run(const std::vector<std::string>& args,
                    const std::optional<std::vector<std::string>>& env = std::nullopt) {
    ClientOutcome result;
    process::Command command;
    command.env = env;
    command.argv = {kClient};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.out = process::captureInto(result.out);
    command.err = process::captureInto(result.err);
    command.timeout = std::chrono::seconds(120);
    const auto exit = process::run(command);
    EXPECT_TRUE(exit.has_value()) << (exit ? "" : exit.error().message());
    if (exit) result.exit = *exit;
    return result;
  }

  fs::path logPath() const { return workDir.path() / "installer.log"; }
  std::string log() const { return readFile(logPath()); }

  static std::string usage() {
    return commandline::usageHeader(kClient, "836", currentYear()) +
           "  -fetch\n    \tfetch printer list from server and write to file\n"
           "  -useSSL\n    \tuse secure connection (default true)\n";
  }

  testsupport::TempDir workDir{client::testing::everyoneWrites};
  testing::StandIns standIns;
  fs::path previousDir;
};

TEST_F(ClientRun, CommandLineEndsTheProcessBeforeTheLogOpens) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string sharedUsage = "Usage of " + kClient + ":\n" +
                                  "  -bxlog.dev\n    \tShortcut to enabled dev level flag\n"
                                  "  -bxlog.level string\n    \tFlag level (error, support, dev, none)\n"
                                  "  -bxlog.timestamps\n    \tForce timestamps to be output\n";
  const Case cases[] = {
      {"help", {"-help"}, 0, usage(), ""},
      {"h", {"--h", "-fetch"}, 0, usage(), ""},
      {"undefined flag", {"-x"}, 2, "flag provided but not defined: -x\n" + usage(), ""},
      {"bad boolean", {"-fetch=maybe", "h_1"}, 2,
       "invalid boolean value \"maybe\" for -fetch: parse error\n" + usage(), ""},
      {"undefined logging flag", {"-bxlog.x"}, 2, "", "flag provided but not defined: -bxlog.x\n" + sharedUsage},
      {"logging level without value", {"-fetch", "-bxlog.level"}, 2, "",
       "flag needs an argument: -bxlog.level\n" + sharedUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientOutcome result = run(c.args);
    EXPECT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.code, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(fs::exists(logPath()));
  }
}

TEST_F(ClientRun, FetchRunLogsBannerHostAndOptionsThenTheFailure) {
  writeFile(logPath(), "an earlier run\n");
  const ClientOutcome result = run(kFailingFetch);
  EXPECT_EQ(result.exit.code, 1);
  EXPECT_EQ(result.out, "Logging to \"installer.log\"");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(fs::status(logPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  const std::vector<std::string> lines = linesOf(log());
  ASSERT_GE(lines.size(), 3u) << log();
  EXPECT_EQ(lines[0], "an earlier run");
  EXPECT_TRUE(std::regex_match(lines[1], entryLine("SUPPORT", R"(--- Starting Brindlex Vantrosa Client \(Build:836\) ---)")))
      << lines[1];

  // The host lines come right after the banner, in this order (the IP
  // addresses only when the machine has an external one).
  ASSERT_TRUE(std::regex_match(lines[2], entryLine("SUPPORT", R"(Running "print-setup-client")"))) << lines[2];
  ASSERT_GE(lines.size(), 6u);
  EXPECT_TRUE(std::regex_match(lines[3], entryLine("SUPPORT", R"(Running on ".*" \([^/ ]*/amd64\))"))) << lines[3];
  EXPECT_TRUE(std::regex_match(
      lines[4], entryLine("SUPPORT", "Running in: " + escapeRegex(fs::canonical(workDir.path()).string()))))
      << lines[4];
  std::size_t next = 5;
  if (std::regex_match(lines[next], entryLine("SUPPORT", R"(IP Addresses: \[[0-9. ]+\])"))) ++next;
  EXPECT_TRUE(std::regex_match(lines[next],
                               entryLine("SUPPORT", escapeRegex("Options: {host:127.0.0.1 port:1 useSSL:false fetch:true}"))))
      << lines[next];

  EXPECT_TRUE(std::regex_match(lines.back(), entryLine("ERROR", "Fetching printers: .+"))) << lines.back();
}

TEST_F(ClientRun, FetchAndInstallRunsAppendToOneLog) {
  const ClientOutcome fetch = run(kFailingFetch);
  EXPECT_EQ(fetch.exit.code, 1);
  const std::size_t fetchLines = linesOf(log()).size();

  // No selection was saved: the install run fails in its own way, without
  // the fetch run's banner.
  const ClientOutcome install = run({"-useSSL=false"});
  EXPECT_EQ(install.exit.code, 1);
  EXPECT_EQ(install.out, "Logging to \"installer.log\"");

  const std::vector<std::string> lines = linesOf(log());
  ASSERT_GT(lines.size(), fetchLines);
  EXPECT_TRUE(std::regex_match(lines[fetchLines - 1], entryLine("ERROR", "Fetching printers: .+")));
  EXPECT_TRUE(std::regex_match(lines.back(), entryLine("ERROR", "Installing printers: .+"))) << lines.back();
  for (std::size_t i = fetchLines; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find("Starting Brindlex"), std::string::npos) << lines[i];
  }
}

TEST_F(ClientRun, FetchWithoutHostPortHasEmptyHostAndPort) {
  const ClientOutcome result = run({"-fetch"});
  EXPECT_EQ(result.exit.code, 1);
  EXPECT_NE(log().find("SUPPORT: Options: {host: port: useSSL:true fetch:true} {\"src\":\"main.cpp:"),
            std::string::npos)
      << log();
}

TEST_F(ClientRun, FetchNeverRunsAProgramFromTheWorkingFolder) {
  // The programs the fetch run starts (the host facts, the disk-image
  // listing), planted in the working folder and in a "bin" folder below it.
  const fs::path marks = workDir.path() / "trap-marks";
  fs::create_directory(workDir.path() / "bin");
  for (const auto& folder : {std::filesystem::path(workDir.path()), workDir.path() / "bin"}) {
    for (const char* name : {"bash", "uname", "sw_vers", "osascript"}) {
      writeFile(folder / name, "#!/bin/sh\necho " + std::string(name) + " >> '" + marks.string() + "'\n");
      fs::permissions(folder / name, fs::perms::owner_all);
    }
  }
  const std::string path = standIns.pathWithStandIns();
  std::vector<std::string> withoutPath;
  for (const auto& entry : process::currentEnvironment()) {
    if (!entry.starts_with("PATH=")) withoutPath.push_back(entry);
  }
  struct Case {
    std::string name;
    std::optional<std::string> path;  // nullopt: no PATH at all
  };
  const Case cases[] = {
      {"leading empty element", ":" + path},
      {"trailing empty element", path + ":"},
      {"empty element inside", standIns.bin().string() + "::" + path},
      {"dot", ".:" + path},
      {"relative folder", "bin:" + path},
      {"no PATH", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(logPath());
    std::vector<std::string> env = withoutPath;
    if (c.path) env.push_back("PATH=" + *c.path);
    const ClientOutcome result = run({"-fetch"}, env);
    EXPECT_EQ(result.exit.code, 1);
    // The run went on past the host facts.
    EXPECT_NE(log().find("Fetching printers"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(marks)) << readFile(marks);
    fs::remove(marks);
  }
}

// Whatever stands in the way of installer.log fails the open, even for root,
// and the log goes to standard output. A link is never followed: root
// appends nothing to, and creates nothing at, the file it leads to.
TEST_F(ClientRun, UnopenableLogFileLeavesTheLogOnStandardOutput) {
  const fs::path target = workDir.path() / "root-only";
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string reason;
  };
  const Case cases[] = {
      {"folder", [&] { fs::create_directory(logPath()); }, "is a directory"},
      {"link to a file",
       [&] {
         writeFile(target, "root's own\n");
         fs::create_symlink(target, logPath());
       },
       "too many levels of symbolic links"},
      {"link to nothing", [&] { fs::create_symlink(target, logPath()); }, "too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(logPath());
    fs::remove(target);
    c.plant();
    const bool targetExisted = fs::exists(target);
    const ClientOutcome result = run(kFailingFetch);
    EXPECT_EQ(result.exit.code, 1);
    EXPECT_TRUE(std::regex_match(result.err, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Failed to open the log file: )"
                                                        R"(open installer\.log: )" + c.reason + "\n")))
        << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 2u) << result.out;
    EXPECT_TRUE(std::regex_match(lines.front(), entryLine("SUPPORT", R"(--- Starting Brindlex Vantrosa Client \(Build:836\) ---)")))
        << lines.front();
    EXPECT_TRUE(std::regex_match(lines.back(), entryLine("ERROR", "Fetching printers: .+"))) << lines.back();
    EXPECT_EQ(result.out.find("Logging to"), std::string::npos);
    if (targetExisted) {
      EXPECT_EQ(readFile(target), "root's own\n");
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST_F(ClientRun, LevelFlagsDoNotQuietenTheLog) {
  std::vector<std::string> args = {"-bxlog.level=error"};
  args.insert(args.end(), kFailingFetch.begin(), kFailingFetch.end());
  const ClientOutcome result = run(args);
  EXPECT_EQ(result.exit.code, 1);
  const std::string text = log();
  EXPECT_TRUE(text.starts_with("SUPPORT: --- Starting")) << text;
  EXPECT_NE(text.find("\nDEV: "), std::string::npos) << text;
}

TEST_F(ClientRun, TimestampsFlagStampsEveryLine) {
  std::vector<std::string> args = {"-bxlog.timestamps"};
  args.insert(args.end(), kFailingFetch.begin(), kFailingFetch.end());
  const ClientOutcome result = run(args);
  EXPECT_EQ(result.exit.code, 1);
  const std::vector<std::string> lines = linesOf(log());
  ASSERT_GE(lines.size(), 2u);
  const std::regex stamped(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}) (ERROR|SUPPORT|DEV): .*)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  EXPECT_NE(lines.front().find("SUPPORT: --- Starting Brindlex"), std::string::npos);
}

}  // namespace
}  // namespace client
