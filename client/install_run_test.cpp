// The install run as the installer starts it: the client program itself
// (built with the stand-in IPP-to-PPD tool), a private cupsd, the hand-off
// files in a private /tmp and a stand-in dialog program.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/test_standins.hpp"
#include "support/process/process.hpp"
#include "tests/cups/cups_scheduler.hpp"

namespace client {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;

const std::string clientProgram = VANTROSA_BINARY_DIR "/tests/print-setup-client-standin-tool";
const std::string standInTool = VANTROSA_SOURCE_DIR "/tests/fixtures/ppd-tool-standin";
const char* const selectionPath = "/tmp/installer-selected-printer-names.txt";
const char* const printersPath = "/tmp/installer-printers.json";

struct Finished {
  process::Exit exit;
  std::string out;
};

class InstallProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) GTEST_SKIP() << "needs a private /tmp";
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
    unsetenv("TMPDIR");
    unsetenv("PPD_TOOL_STANDIN_CALLS");
    unsetenv("CUPS_SERVER");
  }

  // Runs the client without arguments (the install run) in the work folder,
  // where it writes installer.log.
  Finished runClient() {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    Finished finished;
    process::Command command;
    command.argv = {clientProgram};
    command.out = process::captureInto(finished.out);
    command.err = process::Inherit{};
    command.timeout = std::chrono::seconds(60);
    auto exit = process::run(command);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(exit.has_value()) << exit.error().message();
    if (exit) finished.exit = *exit;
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

  static std::string fingerprint(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return "missing";
    return testing::readFile(path) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
  }

  std::unique_ptr<cupstest::Scheduler> scheduler;
  testing::TempDir dir;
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

}  // namespace
}  // namespace client
