#include "client/install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/handoff_files.hpp"
#include "client/captured_log.hpp"
#include "client/runs.hpp"
#include "client/test_standins.hpp"
#include "tests/cups/cups_scheduler.hpp"

namespace client {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::StartsWith;

const std::string standInTool = VANTROSA_SOURCE_DIR "/tests/fixtures/ppd-tool-standin";

TEST(GetPrinterName, RemovesTheLastBracketedGroup) {
  struct Case {
    std::string line;
    std::string name;
  };
  const Case cases[] = {
      {"Office [Floor 2]", "Office"},
      {"   Office   [Floor 2]   ", "Office"},
      {"Office[Floor 2]", "Office"},
      {"Room [2] [Front desk]", "Room [2]"},
      {"Lab [Main [west]]", "Lab"},
      {"Office []", "Office"},
      {"[Front desk]", ""},
      {"Office", "Office"},
      {"Office]", "Office]"},
      {"Office [x]]", "Office [x]]"},
      {"Office [x[y]", "Office [x"},
      {"]", "]"},
      {"", ""},
      {" \t ", ""},
      // Unicode white space counts as white space.
      {"\u00A0Front Desk\u3000[Level 2]\u2028", "Front Desk"},
      {"Front Desk \u0085", "Front Desk"},
      // Bytes of other scripts are kept as they are.
      {"B\xC3\xBCro [Erdgeschoss]", "B\xC3\xBCro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    EXPECT_EQ(getPrinterName(c.line), c.name);
  }
}

class SelectionFile : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string path = (dir.path() / "selected.txt").string();
};

TEST_F(SelectionFile, ReadsTheNamesOfTheChosenLines) {
  struct Case {
    std::string label;
    std::string content;
    std::vector<std::string> names;
  };
  const std::string longest(maxSelectionLineLength, 'x');
  const Case cases[] = {
      {"empty file", "", {}},
      {"line feeds", "Office [Floor 2]\nLab [Basement]\n", {"Office", "Lab"}},
      {"carriage returns", "Office [Floor 2]\r\nLab [Basement]\r\n", {"Office", "Lab"}},
      {"last line without line feed", "Office [Floor 2]\nLab [Basement]", {"Office", "Lab"}},
      {"last line with carriage return only", "Lab [Basement]\r", {"Lab"}},
      {"blank and group-only lines skipped", "\n  \n[Front desk]\r\n\t\nLab [Basement]\n\n", {"Lab"}},
      {"duplicates kept, order kept", "Lab [B]\nOffice [F]\nLab [B]\n", {"Lab", "Office", "Lab"}},
      {"only one carriage return dropped", "Lab\r\r\n", {"Lab"}},
      {"longest line", "Lab [B]\n" + longest + "\n", {"Lab", longest}},
      {"longest last line without line feed", longest, {longest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::writeFile(path, c.content);
    auto names = getSelectedPrinters(path);
    ASSERT_TRUE(names.has_value()) << names.error().message();
    EXPECT_EQ(*names, c.names);
  }
}

TEST_F(SelectionFile, RefusesTheWholeFileForOneOverlongLine) {
  const std::string tooLong(maxSelectionLineLength + 1, 'x');
  for (const std::string& content : {"Lab [B]\n" + tooLong + "\nOffice [F]\n", "Lab [B]\n" + tooLong,
                                     "Lab [B]\n" + std::string(maxSelectionLineLength, 'x') + "\r\n"}) {
    SCOPED_TRACE(content.size());
    testing::writeFile(path, content);
    auto names = getSelectedPrinters(path);
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error().message(), "error scanning file " + path + ": token too long");
  }
}

// What another user may have put at the path: the reader takes only a
// regular file of bounded size, never follows a link and never waits on a
// pipe. Who owns the file does not matter: the picker runs as the user.
struct Planted {
  std::string label;
  std::function<void(const std::string& path)> plant;
  std::string cause;  // empty: the file is read; PATH stands for the path
};

std::vector<Planted> plantedAt(std::size_t maxSize, const std::string& content) {
  return {
      {"another user's file", [content](const std::string& path) {
         testing::writeFile(path, content);
         ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
       }, ""},
      {"a symbolic link to a readable file", [content](const std::string& path) {
         testing::writeFile(path + ".target", content);
         std::filesystem::create_symlink(path + ".target", path);
       }, "open PATH: is a symbolic link"},
      {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
       "open PATH: not a regular file"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "open PATH: is a directory"},
      {"a file one byte over the limit", [maxSize, content](const std::string& path) {
         testing::writeFile(path, content);
         std::filesystem::resize_file(path, maxSize + 1);  // sparse: no memory taken
       }, "PATH is larger than " + std::to_string(maxSize) + " bytes"},
  };
}

std::string withPath(std::string text, const std::string& path) {
  for (std::size_t at; (at = text.find("PATH")) != std::string::npos;) text.replace(at, 4, path);
  return text;
}

TEST_F(SelectionFile, ReportsAFileThatCannotBeOpenedOrRead) {
  auto missing = getSelectedPrinters(path);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "failed to open file " + path + ": open " + path + ": no such file or directory");

  for (const Planted& planted : plantedAt(maxSelectionFileSize, "Lab [B]\n")) {
    SCOPED_TRACE(planted.label);
    std::filesystem::remove_all(path);
    planted.plant(path);
    auto names = getSelectedPrinters(path);
    if (planted.cause.empty()) {
      ASSERT_TRUE(names.has_value()) << names.error().message();
      EXPECT_THAT(*names, ElementsAre("Lab"));
      continue;
    }
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error().message(), "failed to open file " + path + ": " + withPath(planted.cause, path));
  }
}

class PrintersFile : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string path = (dir.path() / "printers.json").string();
};

TEST_F(PrintersFile, DecodesTheSavedRecords) {
  struct Case {
    std::string label;
    std::string content;
    std::vector<vantrosa::PrinterJSON> printers;
  };
  const Case cases[] = {
      {"as the fetch run writes it",
       "[\n  {\n    \"name\": \"Lab\",\n    \"description\": \"Basement\",\n    \"authMode\": \"standalone-none\",\n"
       "    \"serverURL\": \"https://192.0.2.10:9164\"\n  }\n]",
       {{"Lab", "Basement", "standalone-none", "https://192.0.2.10:9164"}}},
      {"null", "null", {}},
      {"empty list", "[]", {}},
      {"keys in any case, unknown keys ignored, missing keys empty",
       R"([{"NAME":"Lab","AuthMode":"user","extra":1},{"serverurl":"http://h"}])",
       {{"Lab", "", "user", ""}, {"", "", "", "http://h"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::writeFile(path, c.content);
    auto printers = getAllPrinters(path);
    ASSERT_TRUE(printers.has_value()) << printers.error().message();
    EXPECT_EQ(*printers, c.printers);
  }
}

TEST_F(PrintersFile, ReportsAFileThatCannotBeReadOrDecoded) {
  auto missing = getAllPrinters(path);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "failed to read file " + path + ": open " + path + ": no such file or directory");

  const std::string record = R"([{"name":"Lab"}])";
  for (const Planted& planted : plantedAt(maxPrintersFileSize, record)) {
    SCOPED_TRACE(planted.label);
    std::filesystem::remove_all(path);
    planted.plant(path);
    auto printers = getAllPrinters(path);
    if (planted.cause.empty()) {
      ASSERT_TRUE(printers.has_value()) << printers.error().message();
      EXPECT_EQ(*printers, (std::vector<vantrosa::PrinterJSON>{{"Lab", "", "", ""}}));
      continue;
    }
    ASSERT_FALSE(printers.has_value());
    EXPECT_EQ(printers.error().message(), "failed to read file " + path + ": " + withPath(planted.cause, path));
  }
  std::filesystem::remove_all(path);

  for (const std::string content : {"", "[{\"name\": \"Lab\"", "{\"name\": \"Lab\"}", "[{\"name\": 7}]", "\"Lab\""}) {
    SCOPED_TRACE(content);
    testing::writeFile(path, content);
    auto printers = getAllPrinters(path);
    ASSERT_FALSE(printers.has_value());
    EXPECT_THAT(printers.error().message(), StartsWith("failed to unmarshal JSON data from file " + path + ": "));
  }
}

TEST(GetPrintersMap, KeepsTheLaterOfTwoRecordsWithOneName) {
  const std::vector<vantrosa::PrinterJSON> printers = {
      {"Lab", "Old", "user", "https://a:9164"},
      {"Office", "Floor 2", "user", "https://a:9164"},
      {"Lab", "New", "user", "https://b:9164"},
      {" Lab", "Spaced", "user", "https://c:9164"},
  };
  const auto byName = getPrintersMap(printers);
  EXPECT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName.at("Lab"), printers[2]);
  EXPECT_EQ(byName.at("Office"), printers[1]);
  EXPECT_EQ(byName.at(" Lab"), printers[3]);
}

// The whole run against a private cupsd, with the dialog program and the
// IPP-to-PPD tool standing in. Needs the private /tmp of the test runner,
// because the hand-off files have fixed paths there.
class InstallRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) return;
    auto started = cupstest::Scheduler::start();
    ASSERT_TRUE(started.has_value()) << started.error().message();
    scheduler = std::move(*started).release();
    scheduler->exportServer();
    ppdToolPath = standInTool;
  }
  static void TearDownTestSuite() {
    delete scheduler;
    scheduler = nullptr;
  }

  void SetUp() override {
    if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) GTEST_SKIP() << "needs a private /tmp";
    ASSERT_NE(scheduler, nullptr);
    scheduler->removeAllQueues();
    std::filesystem::remove(selectedPrinterNamesPath);
    std::filesystem::remove(printerDataPath);
    std::filesystem::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("PPD_TOOL_STANDIN_CALLS", calls.c_str(), 1);
    unsetenv("PPD_TOOL_STANDIN_MODE");
    standIns.addDialogProgram();
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("PPD_TOOL_STANDIN_CALLS");
    unsetenv("PPD_TOOL_STANDIN_MODE");
  }

  void handOff(const std::string& selection, const std::string& printers) {
    testing::writeFile(selectedPrinterNamesPath, selection);
    testing::writeFile(printerDataPath, printers);
  }

  // Content and modification time, to show the run changes neither file.
  static std::string fingerprint(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return "missing";
    return testing::readFile(path) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
  }

  // The one dialog the run showed, as {title, message}.
  std::pair<std::string, std::string> onlyDialog() const {
    const auto dialogs = standIns.dialogs();
    EXPECT_EQ(dialogs.size(), 1u);
    if (dialogs.size() != 1) return {"?", "?"};
    EXPECT_EQ(dialogs[0].icon, VANTROSA_BINARY_DIR "/tests/notif-icon.png");
    return {dialogs[0].title, dialogs[0].message};
  }

  // The log without source objects and with the PPD files' random numbers
  // taken out.
  std::string logText() const {
    static const std::regex number(R"(vantrosa-client\.[0-9]+\.ppd)");
    return std::regex_replace(log.withoutSources(), number, "vantrosa-client.N.ppd");
  }

  void expectPrintersFileFailure(const std::optional<std::string>& printers, const std::string& errorStart) {
    testing::writeFile(selectedPrinterNamesPath, "Lab [B]\n");
    if (printers) testing::writeFile(printerDataPath, *printers);

    auto run = installPrinters(options);
    ASSERT_FALSE(run.has_value());
    EXPECT_THAT(run.error().message(), StartsWith(errorStart));
    // The message carries a line break of its own before the source object.
    EXPECT_EQ(logText(),
              "SUPPORT:  -------------- Installing printers -------------- \n"
              "SUPPORT: Loaded selected printers \"/tmp/installer-selected-printer-names.txt\"\n"
              "SUPPORT: Selected printer names: [Lab]\n"
              "ERROR: Error reading saved printer data: " + run.error().message() + "\n\n");
    EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Error"), std::string("Could not find selected printer data")));
    EXPECT_FALSE(std::filesystem::exists(calls)) << "no tool may run";
  }

  static std::string printerRecord(const std::string& name, const std::string& description,
                                   const std::string& authMode, const std::string& serverURL) {
    return "{\"name\":\"" + name + "\",\"description\":\"" + description + "\",\"authMode\":\"" + authMode +
           "\",\"serverURL\":\"" + serverURL + "\"}";
  }

  static cupstest::Scheduler* scheduler;
  testing::TempDir dir;
  std::filesystem::path tmp = dir.path() / "tmp";
  std::filesystem::path calls = dir.path() / "calls";
  testing::StandIns standIns;
  testing::CapturedLog log;
  const commandline::Options options;
};

cupstest::Scheduler* InstallRun::scheduler = nullptr;

TEST_F(InstallRun, InstallsTheChosenPrintersAndCountsThoseThatWorked) {
  handOff("Front Desk (Colour) [Level 2, by the lifts]\r\nGhost [Nowhere]\r\n",
          "[" + printerRecord("Front Desk (Colour)", "Level 2, by the lifts", "user", "https://192.0.2.10:9164/") + "]");
  const std::string before = fingerprint(selectedPrinterNamesPath) + fingerprint(printerDataPath);

  auto run = installPrinters(options);
  ASSERT_TRUE(run.has_value()) << run.error().message();

  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Success!"), std::string("1 printer successfully installed.")));
  EXPECT_EQ(scheduler->deviceURI("Front_Desk__Colour_"),
            "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true");
  EXPECT_THAT(scheduler->queues(), ElementsAre("Front_Desk__Colour_"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "no PPD may be left behind";
  EXPECT_EQ(fingerprint(selectedPrinterNamesPath) + fingerprint(printerDataPath), before);

  const std::string uri = "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29";
  const std::string ppd = tmp.string() + "/vantrosa-client.N.ppd";
  EXPECT_EQ(logText(),
            "SUPPORT:  -------------- Installing printers -------------- \n"
            "SUPPORT: Loaded selected printers \"/tmp/installer-selected-printer-names.txt\"\n"
            "SUPPORT: Selected printer names: [Front Desk (Colour) Ghost]\n"
            "SUPPORT: Loaded printer data \"/tmp/installer-printers.json\"\n"
            "DEV: Using 2 printer(s) from user selection\n"
            "DEV: 001 - Front Desk (Colour) [Level 2, by the lifts] https://192.0.2.10:9164/\n"
            "DEV: 002 -  [] \n"
            "DEV: Calling \"" + standInTool + "\": [" + uri + " ]\n"
            "DEV: Generated PPD for \"Front Desk (Colour)\": " + ppd + "\n"
            "SUPPORT: Adding printer with URL=" + uri + "?auth=true, name=Front_Desk__Colour_, "
            "location=Level 2, by the lifts, requireAuth=true\n"
            "DEV: Calling lpadmin: [-p Front_Desk__Colour_ -D Front Desk (Colour) -E -v " + uri +
            "?auth=true -L Level 2, by the lifts -P " + ppd +
            " -o printer-is-shared=false -o auth-info-required=username,password]\n"
            "ERROR: Could not configure printer : the printer has no server URL\n");
}

TEST_F(InstallRun, InstallsANameChosenTwiceTwiceWithTheLaterRecord) {
  handOff("Lab [Old]\nLab [New]\n",
          "[" + printerRecord("Lab", "Old", "user", "https://192.0.2.10:9164") + "," +
              printerRecord("Lab", "New", "standalone-none", "http://192.0.2.20:9163") + "]");
  ASSERT_TRUE(installPrinters(options).has_value());
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Success!"), std::string("2 printers successfully installed.")));
  EXPECT_EQ(scheduler->deviceURI("Lab"), "ipp://192.0.2.20:9163/printers/Lab?auth=true");
  auto lab = scheduler->queueOptions("Lab");
  ASSERT_TRUE(lab.has_value());
  EXPECT_THAT(*lab, Contains(Pair("printer-location", "New")));
  EXPECT_THAT(*lab, ::testing::Not(Contains(::testing::Key("auth-info-required"))));
  EXPECT_THAT(logText(), HasSubstr("DEV: 001 - Lab [New] http://192.0.2.20:9163\nDEV: 002 - Lab [New] http://192.0.2.20:9163\n"));
}

TEST_F(InstallRun, FailsOnlyThePrintersWhoseNamesLpadminRefuses) {
  handOff("Floor 2/East [x]\nRoom #4 [y]\nB\xC3\xBCro [z]\n",
          "[" + printerRecord("Floor 2/East", "x", "user", "https://192.0.2.10:9164") + "," +
              printerRecord("Room #4", "y", "user", "https://192.0.2.10:9164") + "," +
              printerRecord("B\xC3\xBCro", "z", "user", "https://192.0.2.10:9164") + "]");
  ASSERT_TRUE(installPrinters(options).has_value());
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Success!"), std::string("1 printer successfully installed.")));
  EXPECT_THAT(scheduler->queues(), ElementsAre("B\xC3\xBCro"));
  EXPECT_EQ(scheduler->deviceURI("B\xC3\xBCro"), "ipps://192.0.2.10:9164/printers/B%C3%BCro?auth=true");
  EXPECT_THAT(logText(), HasSubstr("ERROR: Could not configure printer Floor 2/East: exit status 1\n"));
  EXPECT_THAT(logText(), HasSubstr("ERROR: Could not configure printer Room #4: exit status 1\n"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(InstallRun, ShowsTheNoPrinterDialogForAnEmptySelection) {
  handOff("\n  \r\n[Front desk]\n", "[" + printerRecord("Lab", "B", "user", "https://192.0.2.10:9164") + "]");
  ASSERT_TRUE(installPrinters(options).has_value());
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Error"), std::string("No printers could be installed.")));
  EXPECT_FALSE(std::filesystem::exists(calls)) << "no tool may run";
  EXPECT_EQ(logText(),
            "SUPPORT:  -------------- Installing printers -------------- \n"
            "SUPPORT: Loaded selected printers \"/tmp/installer-selected-printer-names.txt\"\n"
            "SUPPORT: Selected printer names: []\n"
            "SUPPORT: Loaded printer data \"/tmp/installer-printers.json\"\n"
            "DEV: Using 0 printer(s) from user selection\n");
}

TEST_F(InstallRun, FailsEveryNameAgainstANullPrintersFile) {
  handOff("Lab [B]\n", "null");
  ASSERT_TRUE(installPrinters(options).has_value());
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Error"), std::string("No printers could be installed.")));
  EXPECT_THAT(logText(), HasSubstr("DEV: 001 -  [] \nERROR: Could not configure printer : "));
  EXPECT_THAT(scheduler->queues(), IsEmpty());
}

TEST_F(InstallRun, NeverMatchesAPrinterWhoseNameHasWhiteSpaceAtAnEnd) {
  // The chosen name is trimmed, the saved name is not.
  handOff(" Lab  [B]\n", "[" + printerRecord(" Lab ", "B", "user", "https://192.0.2.10:9164") + "]");
  ASSERT_TRUE(installPrinters(options).has_value());
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Error"), std::string("No printers could be installed.")));
  EXPECT_THAT(logText(), HasSubstr("SUPPORT: Selected printer names: [Lab]\n"));
  EXPECT_THAT(logText(), HasSubstr("ERROR: Could not configure printer : "));
  EXPECT_THAT(scheduler->queues(), IsEmpty());
}

TEST_F(InstallRun, GoesOnAfterAToolThatHangs) {
  setenv("PPD_TOOL_STANDIN_MODE", "hang-first", 1);
  handOff("Slow [A]\nLab [B]\n", "[" + printerRecord("Slow", "A", "user", "https://192.0.2.10:9164") + "," +
                                     printerRecord("Lab", "B", "user", "https://192.0.2.10:9164") + "]");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(installPrinters(options).has_value());
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_GE(took, ppdToolTimeout);
  EXPECT_LT(took, ppdToolTimeout + 8s);
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Success!"), std::string("1 printer successfully installed.")));
  EXPECT_THAT(scheduler->queues(), ElementsAre("Lab"));
  EXPECT_THAT(logText(), HasSubstr("ERROR: Could not configure printer Slow: command \"" + standInTool +
                                   "\" failed: signal: killed; stderr: waiting for the printer\n"));
  // The killed run's empty PPD stays; the installed printer's is gone.
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(tmp), std::filesystem::directory_iterator()), 1);
}

TEST_F(InstallRun, EndsWithTheReadingErrorWhenTheSelectionFileIsMissing) {
  testing::writeFile(printerDataPath, "not JSON");
  auto run = installPrinters(options);
  ASSERT_FALSE(run.has_value());
  const std::string error = "failed to open file /tmp/installer-selected-printer-names.txt: open "
                            "/tmp/installer-selected-printer-names.txt: no such file or directory";
  EXPECT_EQ(run.error().message(), error);
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Error"), std::string("Could not find selected printer list")));
  EXPECT_EQ(logText(),
            "SUPPORT:  -------------- Installing printers -------------- \n"
            "ERROR: Error reading selected printers list: " + error + "\n");
}

TEST_F(InstallRun, EndsWithTheReadingErrorWhenASelectionLineIsTooLong) {
  handOff("Lab [B]\n" + std::string(maxSelectionLineLength + 1, 'x') + "\n", "null");
  auto run = installPrinters(options);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "error scanning file /tmp/installer-selected-printer-names.txt: token too long");
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Error"), std::string("Could not find selected printer list")));
}

TEST_F(InstallRun, EndsWithTheReadingErrorWhenThePrintersFileIsMissing) {
  expectPrintersFileFailure(std::nullopt, "failed to read file /tmp/installer-printers.json: open "
                                          "/tmp/installer-printers.json: no such file or directory");
}

TEST_F(InstallRun, EndsWithTheReadingErrorWhenThePrintersFileIsNotJSON) {
  expectPrintersFileFailure("[{\"name\":", "failed to unmarshal JSON data from file /tmp/installer-printers.json: ");
}

TEST_F(InstallRun, EndsWithTheReadingErrorWhenThePrintersFileHoldsNoList) {
  expectPrintersFileFailure("{\"name\":\"Lab\"}",
                            "failed to unmarshal JSON data from file /tmp/installer-printers.json: ");
}

}  // namespace
}  // namespace client
