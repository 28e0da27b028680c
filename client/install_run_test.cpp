// The install run as the installer starts it: the client program itself
// (built with the stand-in IPP-to-PPD tool), a private cupsd, the hand-off
// files in a private /tmp and a stand-in dialog program.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/ppd_generator.hpp"
#include "client/test_standins.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/handoff/selection_file.hpp"
#include "support/process/process.hpp"
#include "tests/cups/cups_scheduler.hpp"
#include "tests/support/run_captured.hpp"

namespace client {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;
using ::testing::StartsWith;

const std::string clientProgram = VANTROSA_BINARY_DIR "/tests/print-setup-client-standin-tool";
const std::string standInTool = VANTROSA_STANDIN_TOOL_COPY;
const char* const selectionPath = handoff::selectedPrinterNamesPath;
const char* const printersPath = handoff::printerDataPath;

using testsupport::Finished;

class InstallProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) GTEST_SKIP() << "needs a private /tmp";
    const std::filesystem::path tool = standInTool;
    auto copied =
        testsupport::reachableCopy(VANTROSA_SOURCE_DIR "/tests/fixtures/ppd-tool-standin", tool.parent_path());
    ASSERT_TRUE(copied) << copied.error().message();
    auto started = cupstest::Scheduler::start();
    ASSERT_TRUE(started.has_value()) << started.error().message();
    scheduler = std::move(*started);
    scheduler->exportServer();
    std::filesystem::remove(selectionPath);
    std::filesystem::remove(printersPath);
    std::filesystem::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("PPD_TOOL_STANDIN_CALLS", calls.c_str(), 1);
    standIns.addDialogProgram();
  }
  void TearDown() override {
    std::filesystem::remove_all(std::filesystem::path(standInTool).parent_path());
    unsetenv("TMPDIR");
    unsetenv("PPD_TOOL_STANDIN_CALLS");
    unsetenv("CUPS_SERVER");
  }

  // Runs the client without arguments (the install run) in the work folder,
  // where it writes installer.log: through `launcher` when one is given,
  // with `env` as its whole environment when one is given.
  Finished runClient(const std::vector<std::string>& launcher = {},
                     const std::optional<std::vector<std::string>>& env = std::nullopt) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    process::Command command;
    command.argv = launcher;
    command.argv.push_back(clientProgram);
    command.env = env;
    command.timeout = std::chrono::seconds(60);
    Finished finished = testsupport::runCaptured(command, testsupport::ErrorOutput::Shown);
    std::filesystem::current_path(previous);
    return finished;
  }

  // installer.log's messages, each line checked for the layout
  // "LEVEL: message {"src":"file.cpp:N"}" and the PPD numbers taken out.
  std::vector<std::string> logMessages() const {
    static const std::regex layout(R"(^([A-Z]+: .*) \{"src":"[a-z_]+\.cpp:[0-9]+"\}$)");
    static const std::regex number(R"(vantrosa-client\.[0-9]+\.ppd)");
    std::vector<std::string> messages;
    std::istringstream lines(testing::readFile(work / "installer.log"));
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (!std::regex_match(line, match, layout)) {
        messages.push_back("UNEXPECTED LAYOUT: " + line);
        continue;
      }
      messages.push_back(std::regex_replace(match[1].str(), number, "vantrosa-client.N.ppd"));
    }
    return messages;
  }

  // The selection of one printer, Lab, reached without authentication.
  static void selectLab() {
    testing::writeFile(selectionPath, "Lab [Basement]\n");
    testing::writeFile(printersPath,
                       R"([{"name": "Lab", "description": "Basement", "authMode": "standalone-none",)"
                       R"( "serverURL": "http://192.0.2.20:9163"}])");
  }

  // The message of each dialog shown.
  std::vector<std::string> dialogMessages() const {
    std::vector<std::string> messages;
    for (const testing::Dialog& dialog : standIns.dialogs()) messages.push_back(dialog.message);
    return messages;
  }

  static std::string fingerprint(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return "missing";
    return testing::readFile(path) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
  }

  std::unique_ptr<cupstest::Scheduler> scheduler;
  testsupport::TempDir dir{client::testing::everyoneWrites};
  std::filesystem::path work = dir.path();
  std::filesystem::path tmp = dir.path() / "tmp";
  std::filesystem::path calls = dir.path() / "tool-calls";
  testing::StandIns standIns;
};

TEST_F(InstallProgram, InstallsTheSelectionAndReportsTheCount) {
  testing::writeFile(selectionPath, "Front Desk (Colour) [Level 2, by the lifts]\nLab [Basement]\n");
  testing::writeFile(printersPath,
                     "[\n"
                     "  {\n"
                     "    \"name\": \"Lab\",\n"
                     "    \"description\": \"Basement\",\n"
                     "    \"authMode\": \"standalone-none\",\n"
                     "    \"serverURL\": \"http://192.0.2.20:9163\"\n"
                     "  },\n"
                     "  {\n"
                     "    \"name\": \"Front Desk (Colour)\",\n"
                     "    \"description\": \"Level 2, by the lifts\",\n"
                     "    \"authMode\": \"user\",\n"
                     "    \"serverURL\": \"https://192.0.2.10:9164\"\n"
                     "  }\n"
                     "]");
  const std::string before = fingerprint(selectionPath) + fingerprint(printersPath);

  const Finished finished = runClient();
  EXPECT_TRUE(finished.exit.exited);
  EXPECT_EQ(finished.exit.code, 0);
  EXPECT_EQ(finished.out, "Logging to \"installer.log\"");

  // The queues, read back from the scheduler.
  EXPECT_THAT(scheduler->queues(), ::testing::UnorderedElementsAre("Front_Desk__Colour_", "Lab"));
  EXPECT_EQ(scheduler->deviceURI("Front_Desk__Colour_"),
            "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true");
  EXPECT_EQ(scheduler->deviceURI("Lab"), "ipp://192.0.2.20:9163/printers/Lab?auth=true");
  const auto frontDesk = scheduler->queueOptions("Front_Desk__Colour_").value_or(std::map<std::string, std::string>{});
  EXPECT_THAT(frontDesk, Contains(Pair("printer-info", "Front Desk (Colour)")));
  EXPECT_THAT(frontDesk, Contains(Pair("printer-location", "Level 2, by the lifts")));
  EXPECT_THAT(frontDesk, Contains(Pair("printer-is-shared", "false")));
  EXPECT_THAT(frontDesk, Contains(Pair("auth-info-required", "username,password")));
  EXPECT_THAT(frontDesk, Contains(Pair("printer-make-and-model", "Vantrosa-AirPrint")));
  const auto lab = scheduler->queueOptions("Lab").value_or(std::map<std::string, std::string>{});
  EXPECT_THAT(lab, Contains(Pair("printer-info", "Lab")));
  EXPECT_THAT(lab, Contains(Pair("printer-location", "Basement")));
  EXPECT_THAT(lab, Contains(Pair("printer-is-shared", "false")));
  EXPECT_THAT(lab, Not(Contains(Key("auth-info-required"))));

  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "no PPD may be left behind";
  EXPECT_EQ(fingerprint(selectionPath) + fingerprint(printersPath), before);
  EXPECT_EQ(testing::readFile(calls),
            "argc: 2\narg: ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29\narg: \n"
            "argc: 2\narg: ipp://192.0.2.20:9163/printers/Lab\narg: \n");

  EXPECT_THAT(standIns.dialogs(), ElementsAre(testing::Dialog{"Success!", "2 printers successfully installed.",
                                                               VANTROSA_BINARY_DIR "/tests/notif-icon.png"}));

  const std::string ppd = tmp.string() + "/vantrosa-client.N.ppd";
  EXPECT_THAT(logMessages(),
              ElementsAre(
                  "SUPPORT:  -------------- Installing printers -------------- ",
                  "SUPPORT: Loaded selected printers \"/tmp/installer-selected-printer-names.txt\"",
                  "SUPPORT: Selected printer names: [Front Desk (Colour) Lab]",
                  "SUPPORT: Loaded printer data \"/tmp/installer-printers.json\"",
                  "DEV: Using 2 printer(s) from user selection",
                  "DEV: 001 - Front Desk (Colour) [Level 2, by the lifts] https://192.0.2.10:9164",
                  "DEV: 002 - Lab [Basement] http://192.0.2.20:9163",
                  "DEV: Calling \"" + standInTool + "\": [ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29 ]",
                  "DEV: Generated PPD for \"Front Desk (Colour)\": " + ppd,
                  "SUPPORT: Adding printer with URL=ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29"
                  "?auth=true, name=Front_Desk__Colour_, location=Level 2, by the lifts, requireAuth=true",
                  "DEV: Calling lpadmin: [-p Front_Desk__Colour_ -D Front Desk (Colour) -E -v "
                  "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true -L Level 2, by the lifts -P " +
                      ppd + " -o printer-is-shared=false -o auth-info-required=username,password]",
                  "DEV: Calling \"" + standInTool + "\": [ipp://192.0.2.20:9163/printers/Lab ]",
                  "DEV: Generated PPD for \"Lab\": " + ppd,
                  "SUPPORT: Adding printer with URL=ipp://192.0.2.20:9163/printers/Lab?auth=true, name=Lab, "
                  "location=Basement, requireAuth=false",
                  "DEV: Calling lpadmin: [-p Lab -D Lab -E -v ipp://192.0.2.20:9163/printers/Lab?auth=true -L Basement "
                  "-P " + ppd + " -o printer-is-shared=false]"));
}

TEST_F(InstallProgram, EndsWithStatusOneWithoutASelection) {
  testing::writeFile(printersPath, "null");
  const Finished finished = runClient();
  EXPECT_TRUE(finished.exit.exited);
  EXPECT_EQ(finished.exit.code, 1);

  const std::string error =
      "failed to open file /tmp/installer-selected-printer-names.txt: open /tmp/installer-selected-printer-names.txt: "
      "no such file or directory";
  EXPECT_THAT(logMessages(), ElementsAre("SUPPORT:  -------------- Installing printers -------------- ",
                                         "ERROR: Error reading selected printers list: " + error,
                                         "ERROR: Installing printers: " + error));
  EXPECT_THAT(standIns.dialogs(), ElementsAre(testing::Dialog{"Error", "Could not find selected printer list",
                                                               VANTROSA_BINARY_DIR "/tests/notif-icon.png"}));
  EXPECT_THAT(scheduler->queues(), ::testing::IsEmpty());
  EXPECT_EQ(testing::readFile(printersPath), "null");
}

// The hand-off files sit at fixed names in a world-writable folder and the
// run may be root's: a file of another user (the picker runs as the user) is
// read, but a link, a pipe, a folder or an oversized file is refused with the
// run's usual reading error, and nothing behind a link is read.
TEST_F(InstallProgram, RefusesWhatIsNotARegularFileOfBoundedSizeAtTheFixedPaths) {
  const std::string selection = "Lab [Basement]\n";
  const std::string printers = R"([{"name":"Lab","description":"Basement","authMode":"standalone-none",)"
                               R"("serverURL":"http://192.0.2.20:9163"}])";
  const auto lastDialog = [this] {
    const auto messages = dialogMessages();
    return messages.empty() ? std::string() : messages.back();
  };

  // Files the user's own programs left: read as usual.
  testing::writeFile(selectionPath, selection);
  testing::writeFile(printersPath, printers);
  ASSERT_EQ(::chown(selectionPath, 65534, 65534), 0);
  ASSERT_EQ(::chown(printersPath, 65534, 65534), 0);
  Finished finished = runClient();
  EXPECT_EQ(finished.exit.code, 0);
  EXPECT_THAT(scheduler->queues(), ElementsAre("Lab"));
  EXPECT_EQ(lastDialog(), "1 printer successfully installed.");

  struct Case {
    std::string name;
    std::function<void(const std::string& path)> plant;
    std::string cause;  // PATH stands for the path
  };
  const std::string secret = dir.path() / "secret";
  testing::writeFile(secret, selection);
  const Case cases[] = {
      {"a symbolic link", [&](const std::string& path) { std::filesystem::create_symlink(secret, path); },
       "open PATH: is a symbolic link"},
      {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
       "open PATH: not a regular file"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "open PATH: is a directory"},
      {"a huge sparse file", [](const std::string& path) {
         testing::writeFile(path, "");
         std::filesystem::resize_file(path, std::uintmax_t{1} << 40);
       }, "PATH is larger than SIZE bytes"},
  };
  struct Target {
    const char* path;
    std::string context;
    std::string size;
    std::string dialog;
  };
  const Target targets[] = {
      {selectionPath, "failed to open file ", std::to_string(handoff::maxSelectionFileSize),
       "Could not find selected printer list"},
      {printersPath, "failed to read file ", std::to_string(handoff::maxPrintersFileSize), "Could not find selected printer data"},
  };
  for (const Target& target : targets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(target.path) + ": " + c.name);
      std::filesystem::remove_all(selectionPath);
      std::filesystem::remove_all(printersPath);
      testing::writeFile(selectionPath, selection);
      testing::writeFile(printersPath, printers);
      std::filesystem::remove_all(target.path);
      c.plant(target.path);

      finished = runClient();

      std::string cause = c.cause;
      cause.replace(cause.find("PATH"), 4, target.path);
      if (const auto at = cause.find("SIZE"); at != std::string::npos) cause.replace(at, 4, target.size);
      EXPECT_TRUE(finished.exit.exited);
      EXPECT_EQ(finished.exit.code, 1);
      const std::vector<std::string> messages = logMessages();
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.back(), "ERROR: Installing printers: " + target.context + target.path + ": " + cause);
      EXPECT_EQ(lastDialog(), target.dialog);
    }
  }
  EXPECT_THAT(scheduler->queues(), ElementsAre("Lab"));
}

const std::string noPrinterDialog = "No printers could be installed.";

TEST_F(InstallProgram, StartedWithSIGCHLDIgnoredAFailedLpadminIsNoSuccess) {
  // Some installers and service managers start programs with SIGCHLD
  // ignored; an ignored disposition survives exec.
  const std::vector<std::string> ignoringSIGCHLD = {"/usr/bin/perl", "-e", "$SIG{CHLD} = 'IGNORE'; exec @ARGV or die"};
  standIns.add("lpadmin", "echo 'lpadmin: Unable to connect to server' >&2; exit 1");
  selectLab();

  const Finished finished = runClient(ignoringSIGCHLD);
  EXPECT_TRUE(finished.exit.exited);
  EXPECT_EQ(finished.exit.code, 0);
  EXPECT_THAT(logMessages(), Contains("ERROR: Could not configure printer Lab: exit status 1"));
  EXPECT_THAT(dialogMessages(), ElementsAre(noPrinterDialog));
  EXPECT_THAT(scheduler->queues(), IsEmpty());
}

TEST_F(InstallProgram, AToolWhoseOutputNeverEndsFailsThePrinter) {
  setenv("PPD_TOOL_STANDIN_MODE", "endless", 1);
  selectLab();
  const Finished finished = runClient();
  unsetenv("PPD_TOOL_STANDIN_MODE");
  EXPECT_EQ(finished.exit.code, 0);
  EXPECT_THAT(logMessages(), Contains("ERROR: Could not configure printer Lab: command \"" + standInTool +
                                      "\" failed: output too large: more than " +
                                      std::to_string(client::maxPPDBytes) + " bytes; stderr: "));
  EXPECT_THAT(dialogMessages(), ElementsAre(noPrinterDialog));
}

TEST_F(InstallProgram, NeverRunsAProgramFromTheWorkingFolder) {
  // Each program the client may start, planted in the working folder and in
  // a "bin" folder below it; each leaves a mark when it runs.
  const std::filesystem::path marks = dir.path() / "trap-marks";
  std::filesystem::create_directory(work / "bin");
  for (const auto& folder : {work, work / "bin"}) {
    for (const char* name : {"lpadmin", "zenity", "kdialog", "osascript", "bash", "uname", "sw_vers"}) {
      testing::writeFile(folder / name, "#!/bin/sh\necho " + std::string(name) + " >> '" + marks.string() + "'\n");
      ::chmod((folder / name).c_str(), 0755);
    }
  }
  const std::string path = standIns.pathWithStandIns();
  std::vector<std::string> withoutPath;
  for (const auto& entry : process::currentEnvironment()) {
    if (!entry.starts_with("PATH=")) withoutPath.push_back(entry);
  }
  const std::string notFound = "exec: \"lpadmin\": executable file not found in $PATH";
  struct Case {
    std::string name;
    std::optional<std::string> path;  // nullopt: no PATH at all
    std::string outcome;              // the one log line that tells how Lab went
  };
  const Case cases[] = {
      {"leading empty element", ":" + path, "DEV: Generated PPD for \"Lab\""},
      {"trailing empty element", path + ":", "DEV: Generated PPD for \"Lab\""},
      {"empty element inside", standIns.bin().string() + "::" + path, "DEV: Generated PPD for \"Lab\""},
      {"dot", ".:" + path, "DEV: Generated PPD for \"Lab\""},
      {"relative folder", "bin:" + path, "DEV: Generated PPD for \"Lab\""},
      {"empty element, no lpadmin elsewhere", "/usr/bin:/bin::", "ERROR: Could not configure printer Lab: " + notFound},
      {"no PATH", std::nullopt, "ERROR: Could not configure printer Lab: " + notFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    selectLab();
    std::filesystem::remove(work / "installer.log");
    std::vector<std::string> env = withoutPath;
    if (c.path) env.push_back("PATH=" + *c.path);
    const Finished finished = runClient({}, env);
    EXPECT_EQ(finished.exit.code, 0);
    EXPECT_THAT(logMessages(), Contains(StartsWith(c.outcome)));
    EXPECT_FALSE(std::filesystem::exists(marks)) << testing::readFile(marks);
    std::filesystem::remove(marks);
  }
  EXPECT_THAT(scheduler->queues(), ElementsAre("Lab"));
}

// Whether `pid` has ended: no such process, or one that ended and waits to
// be reaped by whoever inherited it.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto afterName = line.rfind(") ");
  return afterName != std::string::npos && line.compare(afterName + 2, 1, "Z") == 0;
}

bool waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condition();
}

TEST_F(InstallProgram, EndedBySignalTheClientEndsTheToolItIsWaitingFor) {
  const std::filesystem::path pids = dir.path() / "tool.pids";
  setenv("PPD_TOOL_STANDIN_MODE", "hang", 1);
  setenv("PPD_TOOL_STANDIN_PIDS", pids.c_str(), 1);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    selectLab();
    std::filesystem::remove(pids);
    Finished finished;
    std::thread client([&] { finished = runClient(); });
    const bool toolStarted = waitUntil([&] { return std::filesystem::exists(pids); });
    pid_t tool = 0;
    pid_t parent = 0;
    if (toolStarted) std::istringstream(testing::readFile(pids)) >> tool >> parent;
    // The tool's parent is the client; only the client gets the signal.
    if (parent > 0) ::kill(parent, signal);
    client.join();
    ASSERT_TRUE(toolStarted);
    EXPECT_FALSE(finished.exit.exited);
    EXPECT_EQ(finished.exit.signal, signal);
    EXPECT_TRUE(waitUntil([&] { return ended(tool); })) << "the tool, pid " << tool << ", outlived the client";
    if (tool > 0 && !ended(tool)) ::kill(tool, SIGKILL);
  }
  unsetenv("PPD_TOOL_STANDIN_MODE");
  unsetenv("PPD_TOOL_STANDIN_PIDS");
}

}  // namespace
}  // namespace client
