// The client built from the macOS files, run as the installer runs it, with
// recording stand-ins for the Mac's programs on PATH: osascript for the
// dialogs and notices, lsof for the installer image, sw_vers for the host
// facts. The print server is the stand-in one over HTTP; the hand-off files
// are in a private /tmp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>

#include "support/handoff/paths.hpp"
#include "client/captured_log.hpp"
#include "client/dialogs.hpp"
#include "client/server_address.hpp"
#include "client/test_standins.hpp"
#include "support/process/process.hpp"
#include "tests/support/print_server_fixture.hpp"

namespace client {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string clientProgram = VANTROSA_BINARY_DIR "/bin/print-setup-client";
const std::string icon = VANTROSA_BINARY_DIR "/bin/notif-icon.png";

class MacOSClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr) << "run through scripts/with-private-tmp (ctest does)";
    for (const char* path : {handoff::printerNamesPath, handoff::printerDataPath,
                             handoff::selectedPrinterNamesPath}) {
      std::filesystem::remove(path);
    }
    std::filesystem::create_directory(work);
    standIns.addDialogProgram();
    standIns.addHostFactPrograms("ProductName:\tmacOS\nProductVersion:\t14.5\nBuildVersion:\t23F79\n");
    auto started = testsupport::PrintServer::start(
        {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
         {"/printers", {{"json", {{{"name", "Lab"}, {"description", "Basement"}, {"authMode", "none"}}}}}}},
        nullptr);
    ASSERT_TRUE(started.has_value()) << started.error().message();
    server.emplace(std::move(*started));
  }

  std::string imageLine(const std::string& fileName) const {
    return testing::StandIns::imageLine("/Users/user/Downloads/" + fileName);
  }

  // The client with `arguments`, in the work folder; its exit status.
  int run(const std::vector<std::string>& arguments, std::string* out = nullptr) {
    process::Command command;
    command.argv = {"env", "-C", work.string(), clientProgram};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.out = out != nullptr ? process::captureInto(*out) : process::Output{process::Discard{}};
    command.err = process::Inherit{};
    command.timeout = std::chrono::seconds(60);
    const auto ran = process::run(command);
    EXPECT_TRUE(ran.has_value()) << ran.error().message();
    return ran && ran->exited ? ran->code : -1;
  }

  std::vector<std::string> log() const { return testing::logMessages(testing::readFile(work / "installer.log")); }

  testsupport::TempDir dir{client::testing::everyoneWrites};
  std::filesystem::path work = dir.path() / "work";
  testing::StandIns standIns;
  std::optional<testsupport::PrintServer> server;
};

TEST_F(MacOSClient, UsageNamesTheDarwinTarget) {
  std::string out;
  EXPECT_EQ(run({"-help"}, &out), 0);
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(^Brindlex Vantrosa Client, darwin-[a-z0-9_]+, Build#: 836\n)")))
      << out;
}

TEST_F(MacOSClient, FetchRunTakesHostFactsFromSwVersAndTheServerFromTheMountedImage) {
  standIns.listImages(imageLine("bx-vantrosa-print-printer-setup[127.0.0.1_" + std::to_string(server->port()) +
                                "].dmg"));

  EXPECT_EQ(run({"-fetch", "-useSSL=false"}), 0) << testing::readFile(work / "installer.log");

  const std::vector<std::string> lines = log();
  EXPECT_THAT(lines, Contains(::testing::MatchesRegex(R"(SUPPORT: Running on "macOS Sonoma" \(14\.5/[a-z0-9_]+\))")))
      << ::testing::PrintToString(lines);
  EXPECT_THAT(lines, Contains("SUPPORT: Configured known host URL: " + server->origin()));
  EXPECT_THAT(standIns.callsOf("sw_vers"), ElementsAre(IsEmpty()));
  EXPECT_THAT(standIns.callsOf("lsof"), ElementsAre(ElementsAre("-c", "diskimage")));
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_EQ(request.userAgent, "vantrosa-darwin-client/836");
  EXPECT_EQ(testing::readFile(handoff::printerNamesPath), "Lab [Basement]\n");
  EXPECT_THAT(standIns.callsOf("osascript"), IsEmpty());
}

TEST_F(MacOSClient, InstallerImagesThatNameNoServerShowTheirDialogThroughOsascript) {
  struct Case {
    std::string name;
    std::string listing;
    std::string failure;  // the logged reason
    std::string dialog;   // the message shown
  };
  const std::string twoImages = imageLine("bx-vantrosa-print-printer-setup[A_1].dmg") +
                                imageLine("bx-vantrosa-print-printer-setup[B_2].dmg");
  const std::string noBrackets = imageLine("bx-vantrosa-print-printer-setup.dmg");
  const Case cases[] = {
      {"no image", imageLine("other.dmg"), "could not execute command to get host: exit status 1",
       connectionErrorMessage},
      {"two images", twoImages, "Multiple Vantrosa installer disk images mounted - unmount and retry",
       multipleImagesMessage},
      {"no brackets", noBrackets, "could not determine host name from file name " + noBrackets,
       connectionErrorMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StandIns programs;
    programs.addHostFactPrograms();
    programs.add("osascript", "exit 0");
    programs.listImages(c.listing);

    EXPECT_EQ(run({"-fetch"}), 1);

    EXPECT_THAT(log(), Contains("ERROR: Fetching printers: " + c.failure));
    EXPECT_THAT(programs.callsOf("osascript"), ElementsAre(ElementsAre("-e", dialogScript("Error", c.dialog, icon))));
    EXPECT_FALSE(std::filesystem::exists(handoff::printerNamesPath));
  }
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(MacOSClient, DialogThatFailsIsFollowedByTheNoticeThroughOsascript) {
  standIns.add("osascript", "case \"$2\" in 'display dialog '*) exit 1 ;; esac");
  standIns.listImages("");

  EXPECT_EQ(run({"-fetch"}), 1);

  EXPECT_THAT(standIns.callsOf("osascript"),
              ElementsAre(ElementsAre("-e", dialogScript("Error", connectionErrorMessage, icon)),
                          ElementsAre("-e", noticeScript("Error", connectionErrorMessage))));
  EXPECT_THAT(log(), Contains("ERROR: Error running display dialog command: exit status 1"));
}

// The IPP-to-PPD tool is run at its macOS path, which does not exist here:
// the printer fails, naming that path.
TEST_F(MacOSClient, InstallRunStartsTheIPPToPPDToolAtItsConfiguredPath) {
  testing::writeFile(handoff::selectedPrinterNamesPath, "Lab [Basement]\n");
  testing::writeFile(handoff::printerDataPath,
                     R"([{"name": "Lab", "description": "Basement", "authMode": "standalone-none",)"
                     R"( "serverURL": "http://192.0.2.20:9163"}])");

  EXPECT_EQ(run({}), 0);

  EXPECT_THAT(log(), Contains(HasSubstr("Could not configure printer Lab: command "
                                        "\"/System/Library/Printers/Libraries/ipp2ppd\"")))
      << ::testing::PrintToString(log());
  EXPECT_THAT(standIns.dialogs(), ElementsAre(testing::Dialog{"Error", "No printers could be installed.", icon}));
}

}  // namespace
}  // namespace client
