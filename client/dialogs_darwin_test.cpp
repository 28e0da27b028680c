// The macOS dialogs: the modal dialog and, when it fails, the notice, both
// through osascript (a recording stand-in on PATH).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/captured_log.hpp"
#include "client/dialogs.hpp"
#include "client/test_standins.hpp"

namespace client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OsascriptDialogs : public ::testing::Test {
 protected:
  const std::string icon = VANTROSA_BINARY_DIR "/tests/notif-icon.png";
  testing::StandIns standIns;
  testing::CapturedLog log;
};

TEST_F(OsascriptDialogs, ShowTheDialogAsOneAppleScriptLine) {
  standIns.add("osascript", "exit 0");
  showNotification("Error", "Say \"hi\" \\ now");
  EXPECT_THAT(standIns.callsOf("osascript"),
              ElementsAre(ElementsAre("-e", "display dialog \"Say \\\"hi\\\" \\\\ now\" with title \"Error\" with "
                                            "icon file POSIX file \"" + icon + "\"")));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(OsascriptDialogs, PushTheNoticeWhenTheDialogFails) {
  struct Case {
    std::string name;
    std::string osascript;  // the stand-in's body
    std::vector<std::string> lines;
  };
  const std::string dialogFailed = "ERROR: Error running display dialog command: exit status 1";
  const Case cases[] = {
      {"notice shown", "case \"$2\" in 'display dialog '*) exit 1 ;; esac", {dialogFailed}},
      {"notice failing too", "exit 1", {dialogFailed, "ERROR: showing notify notification: exit status 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StandIns programs;
    programs.add("osascript", c.osascript);
    const size_t logged = log.lines().size();

    showNotification("Error", "Could not find selected printer list");

    EXPECT_THAT(programs.callsOf("osascript"),
                ElementsAre(ElementsAre("-e", dialogScript("Error", "Could not find selected printer list", icon)),
                            ElementsAre("-e", "display notification \"Could not find selected printer list\" with "
                                              "title \"Brindlex Vantrosa Print\" subtitle \"Error\"")));
    const std::vector<std::string> all = log.lines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end()), c.lines);
  }
}

TEST_F(OsascriptDialogs, LogBothFailuresWithoutOsascript) {
  standIns.hideSystemPrograms();
  showNotification("Error", "Could not find selected printer list");
  const std::string missing = "exec: \"osascript\": executable file not found in $PATH";
  EXPECT_THAT(log.lines(), ElementsAre("ERROR: Error running display dialog command: " + missing,
                                       "ERROR: showing notify notification: " + missing));
}

}  // namespace
}  // namespace client
