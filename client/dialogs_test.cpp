#include "client/dialogs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "client/captured_log.hpp"
#include "client/test_standins.hpp"
#include "tests/support/print_server_fixture.hpp"

namespace client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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

TEST(DialogKind, OnlyTheTitleErrorMakesAnErrorDialog) {
  struct Case {
    std::string title;
    DialogKind expected;
  };
  const Case cases[] = {
      {"Error", DialogKind::error},
      {"Success!", DialogKind::information},
      {"error", DialogKind::information},
      {"Error ", DialogKind::information},
      {"Errors", DialogKind::information},
      {"", DialogKind::information},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("title \"" + c.title + "\"");
    EXPECT_EQ(dialogKind(c.title), c.expected);
  }
}

TEST(DialogCommands, ShowTitleMessageAndIconAsPlainTextOfTheTitlesKind) {
  struct Case {
    std::string name;
    std::vector<std::string> command;
    std::vector<std::string> expected;
  };
  const std::string icon = "/opt/kit/notif-icon.png";
  // Markup characters, quotes and a leading hyphen must reach the user as they are.
  const std::string awkward = "-a <b> & \"c\" \\d";
  const Case cases[] = {
      {"osascript",
       osascriptDialogCommand("Error", "No printers could be installed.", icon),
       {"osascript", "-e",
        "display dialog \"No printers could be installed.\" with title \"Error\" with icon file POSIX file "
        "\"/opt/kit/notif-icon.png\""}},
      {"zenity",
       zenityDialogCommand("Error", "No printers could be installed.", icon),
       {"zenity", "--error", "--title=Error", "--text=No printers could be installed.",
        "--window-icon=/opt/kit/notif-icon.png", "--no-markup"}},
      {"zenity, success",
       zenityDialogCommand("Success!", "1 printer successfully installed.", icon),
       {"zenity", "--info", "--title=Success!", "--text=1 printer successfully installed.",
        "--window-icon=/opt/kit/notif-icon.png", "--no-markup"}},
      {"zenity, awkward texts",
       zenityDialogCommand(awkward, awkward, "/opt/a=b/notif-icon.png"),
       {"zenity", "--info", "--title=" + awkward, "--text=" + awkward, "--window-icon=/opt/a=b/notif-icon.png",
        "--no-markup"}},
      {"kdialog, error",
       kdialogDialogCommand("Error", "No printers could be installed.", icon),
       {"kdialog", "--title", "Error", "--error", "No printers could be installed.", "--icon",
        "/opt/kit/notif-icon.png"}},
      {"kdialog, success",
       kdialogDialogCommand("Success!", "1 printer successfully installed.", icon),
       {"kdialog", "--title", "Success!", "--msgbox", "1 printer successfully installed.", "--icon",
        "/opt/kit/notif-icon.png"}},
      {"kdialog, awkward texts",
       kdialogDialogCommand(awkward, awkward, icon),
       {"kdialog", "--title", awkward, "--msgbox", awkward, "--icon", "/opt/kit/notif-icon.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.command, c.expected);
  }
}

// The dialogs run this build's stand-in dialog program, found on PATH. There
// is no D-Bus session here for a desktop notice.
class ShowNotification : public ::testing::Test {
 protected:
  const std::string icon = VANTROSA_BINARY_DIR "/tests/notif-icon.png";
  testsupport::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrosa-test-bus"};
  testing::StandIns standIns;
  testing::CapturedLog log;
};

TEST_F(ShowNotification, ShowsTheTitleMessageAndIconAndLogsNothingWhenTheDialogSucceeds) {
  standIns.addDialogProgram("exit 0");
  showNotification("Error", "Error saving printer names to disk");
  EXPECT_THAT(standIns.dialogs(), ElementsAre(testing::Dialog{"Error", "Error saving printer names to disk", icon}));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ShowNotification, WaitsForTheDialogToBeDismissed) {
  // The stand-in takes a while to be answered; the call returns only then.
  standIns.addDialogProgram("sleep 0.3; echo answered >\"$calls/answered\"");
  showNotification("Success!", "1 printer successfully installed.");
  EXPECT_EQ(standIns.dialogs().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(standIns.bin().parent_path() / "calls" / "answered"));
}

TEST_F(ShowNotification, LogsADialogClosedWithoutOKAndPushesTheNoticeInstead) {
  // A dialog program ends with status 1 when its window is closed instead of
  // answered. The notice is the operating system's (dialogs_linux_test,
  // dialogs_darwin_test).
  standIns.addDialogProgram("exit 1");
  showNotification("Error", "Could not find selected printer list");
  EXPECT_THAT(standIns.dialogs(), ElementsAre(testing::Dialog{"Error", "Could not find selected printer list", icon}));
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ERROR: Error running display dialog command: exit status 1");
}

TEST_F(ShowNotification, ShortFormsShowTheirFixedTitlesAndMessages) {
  standIns.addDialogProgram("exit 0");
  notifyConnectionError();
  notifyError("Could not find selected printer data");
  notifySuccess(1);
  notifySuccess(3);
  notifySuccess(-2);
  EXPECT_THAT(standIns.dialogs(),
              ElementsAre(testing::Dialog{"Error", "Unable to connect to the vantrosa print server.", icon},
                          testing::Dialog{"Error", "Could not find selected printer data", icon},
                          testing::Dialog{"Success!", "1 printer successfully installed.", icon},
                          testing::Dialog{"Success!", "3 printers successfully installed.", icon}));
}

}  // namespace
}  // namespace client
