// The shipped queue_picker as a screen reader user meets it, on an X display
// (Xvfb) and on a Wayland one (weston with its headless back end, where no
// input can be simulated): testing/atspi_probe.py reads its window over
// AT-SPI, the accessibility bus of Linux desktops, switches rows by their
// toggle action and presses OK by its own, then the hand-off files are
// checked here.
//
// Each run has its own network and process namespaces: X's and D-Bus's
// abstract sockets live in the network namespace, so a parallel run cannot
// meet them, and when the run ends the kernel ends everything started in its
// process namespace (display server, buses, picker). Runs under a private
// /tmp (the hand-off files' fixed paths); needs root for the namespaces.

#include <unistd.h>

#include <QLibraryInfo>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/handoff/paths.hpp"
#include "support/process/process.hpp"
#include "tests/support/files.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using nlohmann::json;

const std::string namesPath = handoff::printerNamesPath;
const std::string selectionPath = handoff::selectedPrinterNamesPath;
const std::string doneFlagPath = handoff::doneFlagPath;
const std::string picker = VANTROSA_BINARY_DIR "/bin/queue_picker";
const std::string probe = VANTROSA_SOURCE_DIR "/picker/testing/atspi_probe.py";
// Debian's interpreter: pyatspi is packaged for it alone.
const std::string python = "/usr/bin/python3";

// A program or file the runs need, and the package it comes with.
struct Need {
  std::string program;
  std::string package;
};

struct Desktop {
  const char* name;
  const char* probeArgument;
  Need displayServer;
  // Qt's platform plugin for the desktop, a file in Qt's plugin folder.
  Need qtPlatform;
};

std::string qtPlatformPlugin(const std::string& file) {
  return QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/" + file;
}

// What is missing of `needs`, as "program (package package)" items.
std::vector<std::string> missing(const std::vector<Need>& needs) {
  std::vector<std::string> absent;
  for (const Need& need : needs) {
    const bool present = need.program.starts_with('/')
                             ? fs::exists(need.program)
                             : process::lookPath(need.program, process::searchPath()).has_value();
    if (!present) absent.push_back(need.program + " (package " + need.package + ")");
  }
  return absent;
}

std::vector<Need> commonNeeds() {
  return {
      {"unshare", "util-linux"},
      {"dbus-run-session", "dbus-daemon"},
      {"/usr/libexec/at-spi-bus-launcher", "at-spi2-core"},
      {python, "python3"},
      {"/usr/lib/python3/dist-packages/pyatspi", "python3-pyatspi"},
  };
}

// The window's accessible objects as the probe saw them, in document order.
class Snapshot {
 public:
  explicit Snapshot(json nodes) : nodes_(std::move(nodes)) {}

  // The position of the first object of `role` named `name`, or -1.
  int find(const std::string& role, const std::string& name) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].value("role", "") == role && nodes_[i].value("name", "") == name) return static_cast<int>(i);
    }
    return -1;
  }

  const json& at(int position) const { return nodes_.at(static_cast<std::size_t>(position)); }

  std::vector<int> childrenOf(int parent) const {
    std::vector<int> children;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].value("parent", -2) == parent) children.push_back(static_cast<int>(i));
    }
    return children;
  }

  std::set<std::string> states(int position) const { return at(position).at("states").get<std::set<std::string>>(); }
  std::vector<std::string> actions(int position) const {
    return at(position).at("actions").get<std::vector<std::string>>();
  }

 private:
  json nodes_;
};

class ScreenReader : public ::testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr)
        << "this test writes the fixed /tmp hand-off paths: run it through scripts/with-private-tmp (ctest does)";
    std::vector<Need> needs = commonNeeds();
    needs.push_back(GetParam().displayServer);
    needs.push_back({qtPlatformPlugin(GetParam().qtPlatform.program), GetParam().qtPlatform.package});
    if (const std::vector<std::string> absent = missing(needs); !absent.empty()) {
      std::string list;
      for (const std::string& item : absent) list += (list.empty() ? "" : ", ") + item;
      GTEST_SKIP() << "cannot run the picker under a screen reader on " << GetParam().name << ": missing " << list
                   << " (scripts/bootstrap installs them)";
    }
    ASSERT_EQ(geteuid(), 0u) << "the run's own network and process namespaces need root";
    for (const std::string& path : {namesPath, selectionPath, doneFlagPath}) fs::remove(path);
  }

  // Runs the probe on the picker, switching `rows` in turn; the probe's
  // report, or null when it failed (the failure is recorded).
  json runProbe(const std::vector<int>& rows) {
    process::Command command;
    command.argv = {"unshare", "--net", "--pid", "--fork", "--kill-child", "--mount-proc", "--",
                    "dbus-run-session", "--", python, probe, GetParam().probeArgument, picker};
    for (int row : rows) command.argv.push_back(std::to_string(row));
    // The desktop, the buses and the platform are the probe's own.
    static const std::set<std::string> session{"DISPLAY",          "WAYLAND_DISPLAY",          "XAUTHORITY",
                                               "XDG_RUNTIME_DIR",  "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                               "QT_QPA_PLATFORM"};
    std::vector<std::string> env;
    for (const std::string& entry : process::currentEnvironment()) {
      if (!session.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    env.emplace_back("PYTHONDONTWRITEBYTECODE=1");
    command.env = env;
    std::string out;
    std::string err;
    command.out = process::captureInto(out);
    command.err = process::captureInto(err);
    command.timeout = std::chrono::seconds(120);
    const auto exit = process::run(command);
    if (!exit) {
      ADD_FAILURE() << exit.error().message();
      return nullptr;
    }
    if (!exit->success()) {
      ADD_FAILURE() << "the probe ended with " << exit->describe() << ":\n" << err;
      return nullptr;
    }
    json report = json::parse(out, nullptr, false);
    if (report.is_discarded()) ADD_FAILURE() << "the probe's report is not JSON:\n" << out;
    return report.is_discarded() ? json(nullptr) : report;
  }
};

TEST_P(ScreenReader, ReadsTheWindowTogglesRowsAndPressesOK) {
  testfiles::writeFile(namesPath, "Lab [Basement]\nFront Desk [Level 2]\nAnnex [Not chosen]\nLab [Basement]\n");

  // Lab on (its duplicate with it), Front Desk on, Lab off by its duplicate.
  const json report = runProbe({0, 1, 3});
  ASSERT_TRUE(report.is_object());

  const Snapshot before(report.at("before"));
  const int list = before.find("list", "Select Printers to Install");
  ASSERT_GE(list, 0) << report.at("before").dump(1);
  std::vector<std::string> rowNames;
  for (int row : before.childrenOf(list)) {
    SCOPED_TRACE(before.at(row).dump());
    EXPECT_EQ(before.at(row).value("role", ""), "check box");
    EXPECT_THAT(before.states(row), Not(Contains("checked")));
    EXPECT_THAT(before.states(row), Contains("showing"));
    EXPECT_THAT(before.actions(row), Contains("Toggle"));
    rowNames.push_back(before.at(row).value("name", ""));
  }
  EXPECT_THAT(rowNames, ElementsAre("Lab [Basement]", "Front Desk [Level 2]", "Annex [Not chosen]", "Lab [Basement]"));

  struct Control {
    std::string role;
    std::string name;
    bool sensitive;
    std::string action;
  };
  const Control controls[] = {
      {"check box", "Select All", true, "Toggle"},
      {"push button", "Cancel", true, "Press"},
      {"push button", "OK", false, ""},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    const int control = before.find(c.role, c.name);
    ASSERT_GE(control, 0) << report.at("before").dump(1);
    EXPECT_EQ(before.states(control).contains("sensitive"), c.sensitive);
    if (!c.action.empty()) {
      EXPECT_THAT(before.actions(control), Contains(c.action));
    }
  }
  EXPECT_THAT(before.states(before.find("push button", "OK")), Contains("is default"));

  // The rows' check states after each toggle, as the reader was told them.
  EXPECT_EQ(report.at("afterToggles"), json::parse("[[true, false, false, true],"
                                                   " [true, true, false, true],"
                                                   " [false, true, false, false]]"));
  const Snapshot after(report.at("after"));
  const int ok = after.find("push button", "OK");
  ASSERT_GE(ok, 0);
  EXPECT_THAT(after.states(ok), Contains("sensitive"));
  EXPECT_THAT(after.actions(ok), Contains("Press"));
  EXPECT_THAT(after.states(after.find("check box", "Select All")), Not(Contains("checked")));

  EXPECT_EQ(report.at("pickerExit"), 0);
  EXPECT_EQ(testfiles::readFile(selectionPath), "Front Desk [Level 2]");
  ASSERT_TRUE(fs::exists(doneFlagPath));
  EXPECT_EQ(fs::file_size(doneFlagPath), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ScreenReader,
    ::testing::Values(Desktop{"X11", "x11", {"Xvfb", "xvfb"}, {"libqxcb.so", "qt6-qpa-plugins"}},
                      Desktop{"Wayland", "wayland", {"weston", "weston"}, {"libqwayland-generic.so", "qt6-wayland"}}),
    [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
