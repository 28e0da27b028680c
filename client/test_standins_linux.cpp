#include <cstdlib>

#include "client/test_standins.hpp"

namespace client::testing {

// zenity, and a display for it: without one the client starts no dialog
// program.
void StandIns::addDialogProgram(const std::string& body) {
  add("zenity", body);
  if (displayBefore_.empty()) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      displayBefore_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  setenv("DISPLAY", ":97", 1);
  unsetenv("WAYLAND_DISPLAY");
}

std::vector<Dialog> StandIns::dialogs() const {
  std::vector<Dialog> shown;
  for (const std::vector<std::string>& call : callsOf("zenity")) {
    Dialog dialog;
    for (const std::string& arg : call) {
      if (arg.starts_with("--title=")) dialog.title = arg.substr(8);
      if (arg.starts_with("--text=")) dialog.message = arg.substr(7);
      if (arg.starts_with("--window-icon=")) dialog.icon = arg.substr(14);
    }
    shown.push_back(dialog);
  }
  return shown;
}

// Linux's host facts come from uname and the system's own files.
void StandIns::addHostFactPrograms(const std::string&) {}

// losetup lists each loop device's backing file, one path a line.
std::string StandIns::imageLine(const std::string& path) { return path + "\n"; }

void StandIns::listImages(const std::string& listing) {
  writeFile(bin() / "listing", listing);
  add("losetup", "echo 'losetup: /dev/loop9: no backing file' >&2\ncat '" + (bin() / "listing").string() + "'");
}

std::vector<std::vector<std::string>> StandIns::imageListerCalls() const { return callsOf("losetup"); }

std::vector<std::string> StandIns::imageListerArguments() {
  return {"--list", "--noheadings", "--output", "BACK-FILE"};
}

}  // namespace client::testing
