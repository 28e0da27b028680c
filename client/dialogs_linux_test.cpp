// The Linux dialogs: zenity or kdialog, chosen by what is on PATH and only
// with a display, and the notice through libnotify. There is no D-Bus
// session here, so every notice fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/captured_log.hpp"
#include "client/dialogs.hpp"
#include "client/test_standins.hpp"
#include "tests/support/print_server_fixture.hpp"

namespace client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ShowNotification : public ::testing::Test {
 protected:
  const std::string icon = VANTROSA_BINARY_DIR "/tests/notif-icon.png";
  testsupport::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrosa-test-bus"};
  testing::StandIns standIns;
  testing::CapturedLog log;
};

TEST_F(ShowNotification, RunsZenityWithTheTitleMessageAndIconAndLogsNothingWhenItSucceeds) {
  standIns.addDialogProgram("exit 0");
  showNotification("Error", "Error saving printer names to disk");
  EXPECT_THAT(standIns.callsOf("zenity"),
              ElementsAre(ElementsAre("--error", "--title=Error", "--text=Error saving printer names to disk",
                                      "--window-icon=" + icon, "--no-markup")));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ShowNotification, FallsBackToTheDesktopNoticeWhenTheDialogIsClosedWithoutOK) {
  // zenity ends with status 1 when its window is closed instead of answered.
  standIns.addDialogProgram("exit 1");
  showNotification("Error", "Could not find selected printer list");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "ERROR: Error running display dialog command: exit status 1");
  EXPECT_THAT(lines[1], StartsWith("ERROR: showing notify notification: "));
}

TEST_F(ShowNotification, ChoosesZenityThenKdialogAndOnlyWithADisplay) {
  struct Case {
    std::string name;
    bool zenity;
    bool kdialog;
    const char* display;
    const char* wayland;
    std::string shownBy;  // empty: no dialog program started
    std::string failure;  // the logged reason when none was
  };
  const std::string noDisplay = "no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  const std::string noProgram = "no dialog program: neither zenity nor kdialog is on the search path";
  const Case cases[] = {
      {"both, X11", true, true, ":0", nullptr, "zenity", ""},
      {"kdialog only, X11", false, true, ":0", nullptr, "kdialog", ""},
      {"zenity only, Wayland", true, false, nullptr, "wayland-0", "zenity", ""},
      {"kdialog only, Wayland", false, true, "", "wayland-0", "kdialog", ""},
      {"neither", false, false, ":0", nullptr, "", noProgram},
      {"both, no display", true, true, nullptr, nullptr, "", noDisplay},
      {"both, empty display variables", true, true, "", "", "", noDisplay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StandIns programs;
    programs.hideSystemPrograms();
    if (c.zenity) programs.add("zenity", "exit 0");
    if (c.kdialog) programs.add("kdialog", "exit 0");
    const testsupport::ScopedEnv display("DISPLAY", c.display);
    const testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    const size_t logged = log.lines().size();

    showNotification("Error", "No printers could be installed.");

    const auto zenityCalls = programs.callsOf("zenity");
    const auto kdialogCalls = programs.callsOf("kdialog");
    EXPECT_EQ(zenityCalls.size(), c.shownBy == "zenity" ? 1u : 0u);
    EXPECT_EQ(kdialogCalls.size(), c.shownBy == "kdialog" ? 1u : 0u);
    if (c.shownBy == "kdialog" && !kdialogCalls.empty()) {
      EXPECT_THAT(kdialogCalls[0], ElementsAre("--title", "Error", "--error", "No printers could be installed.",
                                               "--icon", icon));
    }
    const std::vector<std::string> all = log.lines();
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end());
    if (c.shownBy.empty()) {
      ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
      EXPECT_EQ(lines[0], "ERROR: Error running display dialog command: " + c.failure);
      EXPECT_THAT(lines[1], StartsWith("ERROR: showing notify notification: "));
    } else {
      EXPECT_THAT(lines, IsEmpty());
    }
  }
}

// Outside any desktop session (the install run that the root side starts,
// a service) there is nobody to tell: the dialog is not an error of the
// run, and no notice is tried. A session bus alone still gets the notice.
TEST_F(ShowNotification, OutsideADesktopSessionLogsTheMessageWithoutAnError) {
  standIns.addDialogProgram("exit 0");
  struct Case {
    std::string name;
    const char* bus;
    const char* runtimeFolder;
    bool noticeTried;
  };
  const Case cases[] = {
      {"no display, bus or runtime folder", nullptr, nullptr, false},
      {"a runtime folder", nullptr, "/run/user/4242", true},
      {"a session bus", "unix:path=/nonexistent/vantrosa-test-bus", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::ScopedEnv display("DISPLAY", nullptr);
    const testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.bus);
    const testsupport::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", c.runtimeFolder);
    const std::size_t logged = log.lines().size();

    showNotification("Success!", "1 printer successfully installed.");

    const std::vector<std::string> all = log.lines();
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end());
    EXPECT_THAT(standIns.callsOf("zenity"), IsEmpty());
    if (c.noticeTried) {
      ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
      EXPECT_THAT(lines[1], StartsWith("ERROR: showing notify notification: "));
    } else {
      EXPECT_THAT(lines, ElementsAre("SUPPORT: Not shown, no desktop session to show it in: Success!: "
                                     "1 printer successfully installed."));
    }
  }
}

}  // namespace
}  // namespace client
