#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.hpp"

// Test helpers: a temporary folder and stand-in programs in it that record
// how they were called, for the macOS-only programs the client starts.
namespace client::testing {

using testfiles::readFile;
using testsupport::TempDir;

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Run as root, the client starts the IPP-to-PPD tool as another user: the
// stand-in tool records its calls in the test's folder, open to everyone.
inline constexpr testsupport::TempDir::Access everyoneWrites = testsupport::TempDir::Access::Everyone;

// The stand-in IPP-to-PPD tool (tests/fixtures/ppd-tool-standin) as every
// user may run it: a copy in a folder of this test program's own, made on
// first use and removed when the program ends ("" when it cannot be made).
inline const std::string& standInTool() {
  static const testsupport::TempDir folder;
  static const std::string copy = [] {
    auto made = folder.reachableCopy(VANTROSA_SOURCE_DIR "/tests/fixtures/ppd-tool-standin");
    return made ? made->string() : std::string();
  }();
  return copy;
}

// Points TMPDIR at `tmp` and has the stand-in IPP-to-PPD tool record its
// calls in `calls`, in its default mode (a valid PPD).
inline void useStandInTool(const std::filesystem::path& tmp, const std::filesystem::path& calls) {
  std::filesystem::create_directory(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("PPD_TOOL_STANDIN_CALLS", calls.c_str(), 1);
  unsetenv("PPD_TOOL_STANDIN_MODE");
}

inline void forgetStandInTool() {
  unsetenv("TMPDIR");
  unsetenv("PPD_TOOL_STANDIN_CALLS");
  unsetenv("PPD_TOOL_STANDIN_MODE");
}

// One dialog as the stand-in zenity was asked to show it.
struct Dialog {
  std::string title;
  std::string message;
  std::string icon;
  bool operator==(const Dialog&) const = default;
  friend void PrintTo(const Dialog& d, std::ostream* out) {
    *out << "{title \"" << d.title << "\", message \"" << d.message << "\", icon \"" << d.icon << "\"}";
  }
};

// The string literals of an AppleScript line in order, unescaped (a
// backslash takes the next character as it stands).
inline std::vector<std::string> appleScriptStrings(const std::string& script) {
  std::vector<std::string> strings;
  for (size_t at = script.find('"'); at != std::string::npos; at = script.find('"', at + 1)) {
    std::string text;
    for (++at; at < script.size() && script[at] != '"'; ++at) {
      if (script[at] == '\\' && at + 1 < script.size()) ++at;
      text += script[at];
    }
    strings.push_back(text);
  }
  return strings;
}

// A folder of stand-in programs put in front of PATH while the object lives.
// Each stand-in records every call's arguments in calls/NAME.N and then runs
// the shell body it was given.
class StandIns {
 public:
  StandIns() : original_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    std::filesystem::create_directory(bin());
    std::filesystem::create_directory(calls());
    usePath(bin().string() + ":" + original_);
  }
  ~StandIns() {
    setenv("PATH", original_.c_str(), 1);
    for (const auto& [name, value] : displayBefore_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // --- per operating system (test_standins_linux.cpp, test_standins_darwin.cpp) ---

  // The dialog program that this build's client starts (zenity with a
  // display it never opens, or osascript), running `body` for each dialog.
  // Processes started meanwhile inherit what it needs.
  void addDialogProgram(const std::string& body = "exit 0");

  // What the stand-in dialog program was asked to show, call by call.
  std::vector<Dialog> dialogs() const;

  // The line that this build's disk-image listing shows for an image file at
  // `path`, line feed included.
  static std::string imageLine(const std::string& path);

  // Stand-ins for the host-fact programs that only the real system has:
  // none on Linux; sw_vers (printing `swVersOutput`) for the macOS files.
  void addHostFactPrograms(const std::string& swVersOutput = "ProductName:\tmacOS\nProductVersion:\t14.5\n"
                                                             "BuildVersion:\t23F79\n");

  // The stand-in listing program (losetup, or lsof) printing `listing`.
  void listImages(const std::string& listing);

  // The arguments of every call of the listing program, and those expected.
  std::vector<std::vector<std::string>> imageListerCalls() const;
  static std::vector<std::string> imageListerArguments();

  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  // PATH holds only the stand-ins: system programs are not found.
  void hideSystemPrograms() { usePath(bin().string()); }
  void usePath(const std::string& path) { setenv("PATH", path.c_str(), 1); }
  std::string pathWithStandIns() const { return bin().string() + ":" + original_; }

  void add(const std::string& name, const std::string& body) {
    const std::filesystem::path script = bin() / name;
    writeFile(script, "#!/bin/bash\n"
                      "calls='" + calls().string() + "'\n"
                      "shopt -s nullglob\n"
                      "earlier=(\"$calls/" + name + ".\"*)\n"
                      "n=${#earlier[@]}\n"
                      "if (($#)); then printf '%s\\0' \"$@\"; fi > \"$calls/" + name + ".$n\"\n" +
                      body + "\n");
    chmod(script.c_str(), 0755);
  }

  // The arguments of every call of `name`, in call order.
  std::vector<std::vector<std::string>> callsOf(const std::string& name) const {
    std::vector<std::vector<std::string>> result;
    for (int n = 0;; ++n) {
      const std::filesystem::path record = calls() / (name + "." + std::to_string(n));
      if (!std::filesystem::exists(record)) return result;
      std::vector<std::string> args;
      std::istringstream in(readFile(record));
      for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
      result.push_back(args);
    }
  }

  std::filesystem::path bin() const { return dir_.path() / "bin"; }

 private:
  std::filesystem::path calls() const { return dir_.path() / "calls"; }
  testsupport::TempDir dir_{everyoneWrites};
  std::string original_;
  // The display variables as they were before addDialogProgram.
  std::vector<std::pair<std::string, std::optional<std::string>>> displayBefore_;
};

}  // namespace client::testing
