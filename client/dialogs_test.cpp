#include "client/dialogs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/captured_log.hpp"
#include "client/test_standins.hpp"

namespace client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(DialogScript, PutsMessageTitleAndIconIntoTheDisplayDialogLine) {
  EXPECT_EQ(dialogScript("Error", "Unable to connect to the vantrosa print server.", "/opt/kit/notif-icon.png"),
            "display dialog \"Unable to connect to the vantrosa print server.\" with title \"Error\" with icon "
            "file POSIX file \"/opt/kit/notif-icon.png\"");
}

TEST(DialogScript, EscapesQuotesAndBackslashesSoNoTextCanEndItsLiteral) {
  EXPECT_EQ(dialogScript("T\"i", "M\\e", "/Volumes/a\" & do shell script \"x\\/notif-icon.png"),
            R"(display dialog "M\\e" with title "T\"i" with icon file POSIX file )"
            R"("/Volumes/a\" & do shell script \"x\\/notif-icon.png")");
}

TEST(NoticeScript, ShowsTheApplicationNameAsHeadingAndTheTitleAsSubtitle) {
  EXPECT_EQ(noticeScript("Error", "Error saving printer data to disk"),
            "display notification \"Error saving printer data to disk\" with title \"Brindlex Vantrosa Print\" "
            "subtitle \"Error\"");
  EXPECT_EQ(noticeScript("a\"b", "c\\d"),
            R"(display notification "c\\d" with title "Brindlex Vantrosa Print" subtitle "a\"b")");
}

TEST(SuccessMessage, UsesTheSingularUpToOneAndNothingBelowZero) {
  struct Case {
    int count;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {-1, std::nullopt},
      {0, "0 printer successfully installed."},
      {1, "1 printer successfully installed."},
      {2, "2 printers successfully installed."},
      {3, "3 printers successfully installed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(successMessage(c.count), c.expected);
  }
}

// The dialogs run the stand-in osascript found on PATH. There is no D-Bus
// session here, so the desktop notice that follows a failed dialog fails too.
class ShowNotification : public ::testing::Test {
 protected:
  void SetUp() override { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrosa-test-bus", 1); }

  static std::vector<std::string> dialogCall(const std::string& title, const std::string& message) {
    return {"-e", "display dialog \"" + message + "\" with title \"" + title +
                      "\" with icon file POSIX file \"" VANTROSA_BINARY_DIR "/tests/notif-icon.png\""};
  }

  testing::StandIns standIns;
  testing::CapturedLog log;
};

TEST_F(ShowNotification, RunsOsascriptWithTheDialogLineAndLogsNothingWhenItSucceeds) {
  standIns.add("osascript", "exit 0");
  showNotification("Error", "Error saving printer names to disk");
  EXPECT_THAT(standIns.callsOf("osascript"), ElementsAre(dialogCall("Error", "Error saving printer names to disk")));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ShowNotification, FallsBackToTheDesktopNoticeWhenTheDialogIsCancelled) {
  standIns.add("osascript", "echo 'execution error: User canceled. (-128)' >&2; exit 1");
  showNotification("Error", "Could not find selected printer list");
  EXPECT_THAT(standIns.callsOf("osascript"), ElementsAre(dialogCall("Error", "Could not find selected printer list")));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "ERROR: Error running display dialog command: exit status 1");
  EXPECT_THAT(lines[1], StartsWith("ERROR: showing notify notification: "));
}

TEST_F(ShowNotification, FallsBackToTheDesktopNoticeWhenOsascriptIsMissing) {
  standIns.hideSystemPrograms();
  showNotification("Error", "No printers could be installed.");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "ERROR: Error running display dialog command: exec: \"osascript\": executable file not found "
                      "in $PATH");
  EXPECT_THAT(lines[1], StartsWith("ERROR: showing notify notification: "));
}

TEST_F(ShowNotification, ShortFormsShowTheirFixedTitlesAndMessages) {
  standIns.add("osascript", "exit 0");
  notifyConnectionError();
  notifyError("Could not find selected printer data");
  notifySuccess(1);
  notifySuccess(3);
  notifySuccess(-2);
  EXPECT_THAT(standIns.callsOf("osascript"),
              ElementsAre(dialogCall("Error", "Unable to connect to the vantrosa print server."),
                          dialogCall("Error", "Could not find selected printer data"),
                          dialogCall("Success!", "1 printer successfully installed."),
                          dialogCall("Success!", "3 printers successfully installed.")));
}

}  // namespace
}  // namespace client
