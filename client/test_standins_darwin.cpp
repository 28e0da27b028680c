#include "client/test_standins.hpp"

namespace client::testing {

// osascript shows both the dialog and the notice; `body` answers dialogs,
// and notices are shown.
void StandIns::addDialogProgram(const std::string& body) {
  add("osascript", "case \"$2\" in 'display dialog '*) ;; *) exit 0 ;; esac\n" + body);
}

// From `osascript -e 'display dialog "MESSAGE" with title "TITLE" with icon
// file POSIX file "ICON"'`.
std::vector<Dialog> StandIns::dialogs() const {
  std::vector<Dialog> shown;
  for (const std::vector<std::string>& call : callsOf("osascript")) {
    if (call.size() != 2 || !call[1].starts_with("display dialog ")) continue;
    const std::vector<std::string> strings = appleScriptStrings(call[1]);
    if (strings.size() != 3) continue;
    shown.push_back(Dialog{strings[1], strings[0], strings[2]});
  }
  return shown;
}

void StandIns::addHostFactPrograms(const std::string& swVersOutput) {
  writeFile(bin() / "sw_vers.out", swVersOutput);
  add("sw_vers", "cat '" + (bin() / "sw_vers.out").string() + "'");
}

// One row of `lsof -c diskimage`: the file a disk-image process holds open.
std::string StandIns::imageLine(const std::string& path) {
  return "diskimage 612 user    6r      REG               1,13  52428800  4301 " + path + "\n";
}

void StandIns::listImages(const std::string& listing) {
  writeFile(bin() / "listing", listing);
  add("lsof", "echo 'lsof: WARNING: can'\\''t stat() smbfs file system /Volumes/share' >&2\n"
              "printf 'COMMAND   PID USER   FD      TYPE             DEVICE  SIZE/OFF  NODE NAME\\n'\n"
              "cat '" + (bin() / "listing").string() + "'");
}

std::vector<std::vector<std::string>> StandIns::imageListerCalls() const { return callsOf("lsof"); }

std::vector<std::string> StandIns::imageListerArguments() { return {"-c", "diskimage"}; }

}  // namespace client::testing
