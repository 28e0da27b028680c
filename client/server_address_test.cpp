#include "client/server_address.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/captured_log.hpp"
#include "client/test_standins.hpp"

namespace client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BuildServerBaseURL, ChoosesSchemeAndDefaultPortByUseSSL) {
  struct Case {
    std::string host;
    std::string port;
    bool useSSL;
    std::string expected;
  };
  const Case cases[] = {
      {"H", "", true, "https://H:9164"},
      {"H", "", false, "http://H:9163"},
      {"H", "8080", true, "https://H:8080"},
      {"H", "8080", false, "http://H:8080"},
      {"H", "9164", false, "http://H:9164"},
      {"10.0.0.7", "x", true, "https://10.0.0.7:x"},
      {"", "8080", true, ""},
      {"", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + "|" + c.port + "|" + (c.useSSL ? "ssl" : "plain"));
    EXPECT_EQ(buildServerBaseURL(c.host, c.port, c.useSSL), c.expected);
  }
}

TEST(BracketedHostPort, TakesTheTextBetweenTheLastOpeningAndTheLastClosingBracket) {
  struct Case {
    std::string listing;
    std::string expected;
  };
  const Case cases[] = {
      {"diskimage 1 u txt REG 1,4 9 7 /Users/u/bx-vantrosa-print-printer-setup[H_9443].dmg\n", "H_9443"},
      {"/home/u/bx-vantrosa-print-printer-setup[H_9443].iso\n", "H_9443"},
      {"/x/bx-vantrosa-print-printer-setup[old_1][new_2].dmg\n", "new_2"},
      {"/Volumes/[folder_7]/bx-vantrosa-print-printer-setup.dmg\n", "folder_7"},
      {"/x/bx-vantrosa-print-printer-setup[].dmg\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    const auto text = bracketedHostPort(c.listing);
    ASSERT_TRUE(text.has_value()) << text.error().message();
    EXPECT_EQ(*text, c.expected);
  }
}

TEST(BracketedHostPort, FailsWithTheWholeListingWhenTheBracketsDoNotEncloseAName) {
  const std::string listings[] = {
      "/x/bx-vantrosa-print-printer-setup.dmg\n",
      "/x/bx-vantrosa-print-printer-setup[H_1.dmg\n",
      "/x/bx-vantrosa-print-printer-setupH_1].dmg\n",
      "/x/bx-vantrosa-print-printer-setup]H_1[.dmg\n",
      "",
  };
  for (const std::string& listing : listings) {
    SCOPED_TRACE(listing);
    const auto text = bracketedHostPort(listing);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(), "could not determine host name from file name " + listing);
  }
}

commandline::Options optionsFor(std::string host, std::string port, bool useSSL) {
  commandline::Options options;
  options.host = std::move(host);
  options.port = std::move(port);
  options.useSSL = useSSL;
  options.fetch = true;
  return options;
}

// The listing comes from a stand-in of the system's disk-image listing
// (losetup, or lsof) run through the real bash and grep: the machine's own
// images do not matter here.
class ServerBaseURL : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrosa-test-bus", 1);
    standIns.addDialogProgram();
  }

  void listImages(const std::string& listing) { standIns.listImages(listing); }

  static std::string imageLine(const std::string& fileName) {
    return testing::StandIns::imageLine("/home/user/Downloads/" + fileName);
  }

  static std::string withoutLineEnd(std::string line) {
    line.pop_back();
    return line;
  }

  std::vector<testing::Dialog> dialogs() const { return standIns.dialogs(); }

  testing::StandIns standIns;
  testing::CapturedLog log;
};

TEST_F(ServerBaseURL, ComesFromTheCommandLineWithoutRunningAnyCommand) {
  listImages(imageLine("bx-vantrosa-print-printer-setup[other_1].dmg"));
  const auto url = getServerBaseURL(optionsFor("10.0.0.7", "", false));
  ASSERT_TRUE(url.has_value()) << url.error().message();
  EXPECT_EQ(url->text, "http://10.0.0.7:9163");
  EXPECT_THAT(standIns.imageListerCalls(), IsEmpty());
  EXPECT_THAT(log.lines(), ElementsAre("DEV: Command line arguments specified known host: http://10.0.0.7:9163"));
}

TEST_F(ServerBaseURL, ReturnsTheParserErrorForACommandLineHostItRejects) {
  const auto url = getServerBaseURL(optionsFor("H", "port", true));
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error().message(), vantrosa::URL::parse("https://H:port").error().message());
  EXPECT_THAT(dialogs(), IsEmpty());
}

TEST_F(ServerBaseURL, ComesFromTheMountedInstallerImageWhenNoHostIsGiven) {
  struct Case {
    std::string listing;
    bool useSSL;
    std::string expected;
  };
  const Case cases[] = {
      {imageLine("bx-vantrosa-print-printer-setup[H_9443].dmg"), true, "https://H:9443"},
      {imageLine("bx-vantrosa-print-printer-setup[H].dmg"), true, "https://H:9164"},
      {imageLine("bx-vantrosa-print-printer-setup[H].dmg"), false, "http://H:9163"},
      // The image name never changes the scheme.
      {imageLine("bx-vantrosa-print-printer-setup[H_9164].dmg"), false, "http://H:9164"},
      {imageLine("bx-vantrosa-print-printer-setup[my_host_8443].dmg"), true, "https://my_host:8443"},
      // Lines that do not name the installer image are not counted.
      {imageLine("other.dmg") + imageLine("bx-vantrosa-print-printer-setup[H_1].dmg") + "/var/lib/swap[1].img\n",
       true, "https://H:1"},
      // A single matching line without its line feed is accepted too.
      {withoutLineEnd(imageLine("bx-vantrosa-print-printer-setup[H_2].dmg")), true, "https://H:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    listImages(c.listing);
    const auto url = getServerBaseURL(optionsFor("", "", c.useSSL));
    ASSERT_TRUE(url.has_value()) << url.error().message();
    EXPECT_EQ(url->text, c.expected);
  }
  EXPECT_THAT(standIns.imageListerCalls(), ::testing::Each(testing::StandIns::imageListerArguments()));
  EXPECT_THAT(dialogs(), IsEmpty());
  EXPECT_THAT(log.lines(), ::testing::Each(std::string("DEV: Command line arguments did not specify a known host "
                                                       "to connect to, detecting from file...")));
}

TEST_F(ServerBaseURL, IgnoresAPortGivenWithoutAHost) {
  listImages(imageLine("bx-vantrosa-print-printer-setup[H_9443].dmg"));
  const auto url = getServerBaseURL(optionsFor("", "8080", true));
  ASSERT_TRUE(url.has_value()) << url.error().message();
  EXPECT_EQ(url->text, "https://H:9443");
}

TEST_F(ServerBaseURL, SeveralInstallerImagesShowOneDialogAndReturnTheFixedError) {
  for (const std::string& listing : {imageLine("bx-vantrosa-print-printer-setup[A_1].dmg") +
                                        imageLine("bx-vantrosa-print-printer-setup[B_2].dmg"),
                                    imageLine("bx-vantrosa-print-printer-setup[A_1].dmg") +
                                        imageLine("bx-vantrosa-print-printer-setup[A_1].dmg")}) {
    SCOPED_TRACE(listing);
    listImages(listing);
    const size_t dialogsBefore = dialogs().size();
    const auto url = getServerBaseURL(optionsFor("", "", true));
    ASSERT_FALSE(url.has_value());
    EXPECT_TRUE(url.error().is(errMultipleInstallerImages));
    EXPECT_EQ(url.error().message(), "Multiple Vantrosa installer disk images mounted - unmount and retry");
    ASSERT_EQ(dialogs().size(), dialogsBefore + 1);
    EXPECT_EQ(dialogs().back(),
              (testing::Dialog{"Error",
                               "It looks like you already have more than one Vantrosa Print installer mounted on "
                               "your computer. Please unmount them and retry the installation.",
                               VANTROSA_BINARY_DIR "/tests/notif-icon.png"}));
  }
}

TEST_F(ServerBaseURL, ReportsListingsThatNameNoServer) {
  struct Case {
    std::string listing;
    std::string expected;
  };
  const std::string noBrackets = imageLine("bx-vantrosa-print-printer-setup.dmg");
  const Case cases[] = {
      {"", "could not execute command to get host: exit status 1"},
      {imageLine("some-other-installer[H_1].dmg"), "could not execute command to get host: exit status 1"},
      {noBrackets, "could not determine host name from file name " + noBrackets},
      {imageLine("bx-vantrosa-print-printer-setup[].dmg"), "could not build server base URL"},
      {imageLine("bx-vantrosa-print-printer-setup[_9164].dmg"), "could not build server base URL"},
      {imageLine("bx-vantrosa-print-printer-setup]H_1[.dmg"),
       "could not determine host name from file name " + imageLine("bx-vantrosa-print-printer-setup]H_1[.dmg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    listImages(c.listing);
    const auto url = getServerBaseURL(optionsFor("", "", true));
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error().message(), c.expected);
    EXPECT_FALSE(url.error().is(errMultipleInstallerImages));
  }
  EXPECT_THAT(dialogs(), IsEmpty());
}

TEST_F(ServerBaseURL, ReturnsTheParserErrorForAnImageNameItRejects) {
  listImages(imageLine("bx-vantrosa-print-printer-setup[H_port].dmg"));
  const auto url = getServerBaseURL(optionsFor("", "", true));
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error().message(), vantrosa::URL::parse("https://H:port").error().message());
}

TEST_F(ServerBaseURL, ReportsABashThatCannotBeStarted) {
  standIns.hideSystemPrograms();
  const auto url = getServerBaseURL(optionsFor("", "", true));
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error().message(),
            "could not execute command to get host: exec: \"bash\": executable file not found in $PATH");
}

}  // namespace
}  // namespace client
