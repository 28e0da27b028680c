#include "client/install.hpp"

#include <sys/socket.h>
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

#include "support/handoff/paths.hpp"
#include "support/handoff/selection_file.hpp"
#include "client/captured_log.hpp"
#include "client/runs.hpp"
#include "client/test_standins.hpp"
#include "support/process/process.hpp"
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

// Used both as the program the run starts and inside the expected log lines, so the two agree
// whatever the path is.
const std::string& standInTool = testing::standInTool();

// Four records give three keys: the second "Lab" replaces the first, while " Lab" keeps its
// leading space and so counts as a different name.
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
  // Without the environment variable this returns early and leaves the scheduler null. A failed
  // start leaves it null as well, and SetUp checks for both cases before it touches the pointer.
  static void SetUpTestSuite() {
    if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) return;
    auto started = cupstest::Scheduler::start();
    ASSERT_TRUE(started.has_value()) << started.error().message();
    // From here the static raw pointer owns the scheduler, and TearDownTestSuite has to delete it.
    scheduler = std::move(*started).release();
    scheduler->exportServer();
    ppdToolPath = standInTool;
  }
  static void TearDownTestSuite() {
    // The pointer is still null when the suite was skipped; deleting null does nothing.
    delete scheduler;
    scheduler = nullptr;
  }

  // Fixed paths, queues and environment variables outlive a test, so they are reset here. The
  // tests for a missing hand-off file write only the other one and rely on these removals.
  void SetUp() override {
    if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) GTEST_SKIP() << "needs a private /tmp";
    ASSERT_NE(scheduler, nullptr);
    scheduler->removeAllQueues();
    std::filesystem::remove(handoff::selectedPrinterNamesPath);
    std::filesystem::remove(handoff::printerDataPath);
    // The run gets an empty directory for its temporary files, so whatever is found there
    // afterwards was left by the run.
    std::filesystem::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("PPD_TOOL_STANDIN_CALLS", calls.c_str(), 1);
    // A test that sets a mode must not change how the tool behaves in the next one.
    unsetenv("PPD_TOOL_STANDIN_MODE");
    standIns.addDialogProgram();
  }
  // GoogleTest calls this even when SetUp skipped the test; unsetting a variable that was never
  // set has no effect.
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("PPD_TOOL_STANDIN_CALLS");
    unsetenv("PPD_TOOL_STANDIN_MODE");
  }

  // Both texts are written as given, so a test can hand over carriage returns, blank lines or
  // something that is not a JSON list.
  void handOff(const std::string& selection, const std::string& printers) {
    testing::writeFile(handoff::selectedPrinterNamesPath, selection);
    testing::writeFile(handoff::printerDataPath, printers);
  }

  // Content and modification time, to show the run changes neither file.
  static std::string fingerprint(const char* path) {
    // The time catches a rewrite with the same bytes, which the content alone would miss. A file
    // that is absent both before and after compares equal as "missing".
    struct stat info {};
    if (::stat(path, &info) != 0) return "missing";
    return testing::readFile(path) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
  }

  // The one dialog the run showed, as {title, message}.
  std::pair<std::string, std::string> onlyDialog() const {
    // Uses EXPECT because ASSERT needs a function that returns void. When the count is not one,
    // the placeholder pair keeps the code from indexing an empty list and still makes the caller's
    // comparison fail.
    const auto dialogs = standIns.dialogs();
    EXPECT_EQ(dialogs.size(), 1u);
    if (dialogs.size() != 1) return {"?", "?"};
    EXPECT_EQ(dialogs[0].icon, VANTROSA_BINARY_DIR "/tests/notif-icon.png");
    return {dialogs[0].title, dialogs[0].message};
  }

  // The log without source objects and with the PPD files' random numbers
  // taken out.
  std::string logText() const {
    // For example, vantrosa-client.4711.ppd becomes vantrosa-client.N.ppd, which lets tests
    // compare whole log texts. The expression is static so that it is compiled only once.
    static const std::regex number(R"(vantrosa-client\.[0-9]+\.ppd)");
    return std::regex_replace(log.withoutSources(), number, "vantrosa-client.N.ppd");
  }

  // An empty optional leaves the printers file absent, as SetUp made it. The selection is valid,
  // so the run gets past that step and fails at the printer data. Only the start of the error is
  // compared, which lets callers leave out the parser's own wording. Call it once per test: it
  // expects exactly one dialog and a log that holds nothing else.
  void expectPrintersFileFailure(const std::optional<std::string>& printers, const std::string& errorStart) {
    testing::writeFile(handoff::selectedPrinterNamesPath, "Lab [B]\n");
    if (printers) testing::writeFile(handoff::printerDataPath, *printers);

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

  // Nothing is escaped here: the arguments go into the JSON as they are. A caller that wants a
  // line break in a value passes a backslash and an n, which the JSON parser turns into the break.
  static std::string printerRecord(const std::string& name, const std::string& description,
                                   const std::string& authMode, const std::string& serverURL) {
    return "{\"name\":\"" + name + "\",\"description\":\"" + description + "\",\"authMode\":\"" + authMode +
           "\",\"serverURL\":\"" + serverURL + "\"}";
  }

  static cupstest::Scheduler* scheduler;
  // Has to stay ahead of the two paths below, since members are initialised in the order of
  // declaration and both are built from it.
  testsupport::TempDir dir{client::testing::everyoneWrites};
  std::filesystem::path tmp = dir.path() / "tmp";
  // Lies beside tmp and not in it, so the tool's record does not disturb the checks that tmp is
  // empty. Tests take its absence to mean that the tool never ran.
  std::filesystem::path calls = dir.path() / "calls";
  testing::StandIns standIns;
  testing::CapturedLog log;
  const commandline::Options options;
};

cupstest::Scheduler* InstallRun::scheduler = nullptr;

// The queue name has an underscore for each space and parenthesis, so "Front Desk (Colour)"
// becomes Front_Desk__Colour_. In the URI the same characters are percent-encoded, https becomes
// ipps, and the slash that ends the server URL is not doubled. "Ghost" has no record and goes on
// as a printer with empty fields.
TEST_F(InstallRun, InstallsTheChosenPrintersAndCountsThoseThatWorked) {
  handOff("Front Desk (Colour) [Level 2, by the lifts]\r\nGhost [Nowhere]\r\n",
          "[" + printerRecord("Front Desk (Colour)", "Level 2, by the lifts", "user", "https://192.0.2.10:9164/") + "]");
  // Has to be taken before the run, as it is what the files are compared with afterwards.
  const std::string before = fingerprint(handoff::selectedPrinterNamesPath) + fingerprint(handoff::printerDataPath);

  auto run = installPrinters(options);
  ASSERT_TRUE(run.has_value()) << run.error().message();

  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Success!"), std::string("1 printer successfully installed.")));
  EXPECT_EQ(scheduler->deviceURI("Front_Desk__Colour_"),
            "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true");
  EXPECT_THAT(scheduler->queues(), ElementsAre("Front_Desk__Colour_"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "no PPD may be left behind";
  EXPECT_EQ(fingerprint(handoff::selectedPrinterNamesPath) + fingerprint(handoff::printerDataPath), before);

  const std::string uri = "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29";
  const std::string ppd = tmp.string() + "/vantrosa-client.N.ppd";
  // Compares the entire log, so the order of the steps counts too. The ghost is included in the 2
  // printers and fails for want of a server URL. The space before the bracket in the tool's call
  // comes from an empty last argument. The tool gets the plain URI; only lpadmin's has ?auth=true.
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

// The starter that handed over a socket hears of each printer as the run
// starts on it and as it ends, in order; the ghost of a name without a
// record fails with the name the run knows, none.
TEST_F(InstallRun, TellsItsStarterOfEachPrinterAsItGoes) {
  handOff("Front Desk [x]\nGhost [Nowhere]\n",
          "[" + printerRecord("Front Desk", "x", "user", "https://192.0.2.10:9164") + "]");
  // Close-on-exec matters here: a started program that still held the writing end would keep the
  // read loop below from seeing the end of the stream.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  ::setenv(handoff::installProgressVariable, std::to_string(ends[1]).c_str(), 1);
  // Nobody reads the other end until the run is over, so all the step lines together have to fit
  // into the socket's buffer.
  const auto run = installPrinters(options);
  ::unsetenv(handoff::installProgressVariable);
  ::close(ends[1]);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  std::string stream;
  char buffer[4096];
  // A stream socket keeps no message borders, so the pieces are joined before comparing. The loop
  // stops when read returns 0, which needs ends[1] closed first.
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) stream.append(buffer, got);
  ::close(ends[0]);
  using Kind = handoff::InstallStep::Kind;
  // Positions count from 1, and the total of 2 includes the ghost. The last field holds the queue
  // name after a success and the reason after a failure.
  EXPECT_EQ(stream, handoff::installStepLine({Kind::Starting, 1, 2, "Front Desk", ""}) +
                        handoff::installStepLine({Kind::Installed, 1, 2, "Front Desk", "Front_Desk"}) +
                        handoff::installStepLine({Kind::Starting, 2, 2, "", ""}) +
                        handoff::installStepLine({Kind::Failed, 2, 2, "", "the printer has no server URL"}));
}

// The scheduler writes a queue's texts into its configuration unescaped: a
// record whose name or description holds a line break never reaches
// lpadmin, and the log shows the name escaped.
TEST_F(InstallRun, ARecordWithALineBreakInItsTextsIsNotInstalled) {
  // A carriage return inside a selection line does not end it, so "Office\rPayroll" stays one name
  // and finds its record. The first record fails on its description, the second on its name.
  handOff("Lab [x]\nOffice\rPayroll [y]\n",
          "[" + printerRecord("Lab", "x\\n<Printer Payroll>", "user", "https://192.0.2.10:9164") + "," +
              printerRecord("Office\\rPayroll", "y", "user", "https://192.0.2.10:9164") + "]");
  // The run returns a value even when no printer could be installed; that outcome shows in the
  // dialog and the log.
  ASSERT_TRUE(installPrinters(options).has_value());
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Error"), std::string("No printers could be installed.")));
  EXPECT_THAT(scheduler->queues(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(calls)) << "no tool may run";
  // The expected text holds a backslash and an n, not a line break, so the description cannot
  // start a log line of its own.
  EXPECT_THAT(logText(), HasSubstr("ERROR: Could not configure printer Lab: the printer's description holds a control "
                                   "character or line break: \"x\\n<Printer Payroll>\"\n"));
  EXPECT_THAT(logText(), HasSubstr("ERROR: Could not configure printer Office\\rPayroll: the printer's name holds"));
}

// A run whose budget is spent installs no further printer and says so.
TEST_F(InstallRun, ARunWhosePPDBudgetIsSpentTriesNoFurtherPrinter) {
  std::string standInPPD;
  process::Command tool{.argv = {standInTool, "ipp://x/printers/Lab", ""}};
  tool.out = process::captureInto(standInPPD);
  ASSERT_TRUE(process::run(tool).has_value());
  std::filesystem::remove(calls);
  const std::vector<vantrosa::PrinterJSON> printers = {
      {"Lab", "x", "user", "https://192.0.2.10:9164"},
      {"Annex", "y", "user", "https://192.0.2.10:9164"},
      {"Office", "z", "user", "https://192.0.2.10:9164"},
  };
  // One byte more than a single PPD: if a PPD had 500 bytes, the budget would be 501, Lab would
  // leave 1, and Annex would not fit. The hour keeps time from being the limit that is reached.
  InstallBudget budget(InstallBudget::Clock::now(), 1h, standInPPD.size() + 1);
  std::vector<handoff::InstallStep> steps;
  // Called directly, without the hand-off files or a dialog; the result is the number of printers
  // installed.
  EXPECT_EQ(configurePrinters(printers, budget, [&](const handoff::InstallStep& step) { steps.push_back(step); }), 1);
  // Lab and Annex give a start and an end each. Office gives only a failure, with no start before
  // it, because it was not tried.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[1], (handoff::InstallStep{handoff::InstallStep::Kind::Installed, 1, 3, "Lab", "Lab"}));
  EXPECT_EQ(steps[3].kind, handoff::InstallStep::Kind::Failed);
  EXPECT_EQ(steps[4].printer, "Office");
  EXPECT_THAT(steps[4].detail, ::testing::StartsWith("not tried: the printers' PPDs have taken the run's "));
  EXPECT_THAT(scheduler->queues(), ElementsAre("Lab"));
  EXPECT_THAT(logText(), HasSubstr("ERROR: Could not configure printer Annex: "));
  EXPECT_THAT(logText(), HasSubstr("ERROR: Stopped installing printers: the printers' PPDs have taken the run's " +
                                   std::to_string(standInPPD.size() + 1) +
                                   " bytes; 1 chosen printer(s) were not tried\n"));
  // The log only counts the printers that were not tried; their names reach the step callback
  // alone.
  EXPECT_THAT(logText(), ::testing::Not(HasSubstr("Office")));
}

// Only the name is used for the lookup, so the line "Lab [Old]" also gets the later record. The
// dialog counts 2 successes although both went into the one queue, Lab.
TEST_F(InstallRun, InstallsANameChosenTwiceTwiceWithTheLaterRecord) {
  handOff("Lab [Old]\nLab [New]\n",
          "[" + printerRecord("Lab", "Old", "user", "https://192.0.2.10:9164") + "," +
              printerRecord("Lab", "New", "standalone-none", "http://192.0.2.20:9163") + "]");
  ASSERT_TRUE(installPrinters(options).has_value());
  EXPECT_EQ(onlyDialog(), std::make_pair(std::string("Success!"), std::string("2 printers successfully installed.")));
  // A server URL with http gives ipp, where https gives ipps. The auth=true parameter is there
  // although this mode asks for no user name and password, as the missing auth-info-required
  // option below shows.
  EXPECT_EQ(scheduler->deviceURI("Lab"), "ipp://192.0.2.20:9163/printers/Lab?auth=true");
  auto lab = scheduler->queueOptions("Lab");
  ASSERT_TRUE(lab.has_value());
  EXPECT_THAT(*lab, Contains(Pair("printer-location", "New")));
  EXPECT_THAT(*lab, ::testing::Not(Contains(::testing::Key("auth-info-required"))));
  EXPECT_THAT(logText(), HasSubstr("DEV: 001 - Lab [New] http://192.0.2.20:9163\nDEV: 002 - Lab [New] http://192.0.2.20:9163\n"));
}

// The slash and the number sign reach lpadmin unchanged, and it refuses such names with exit
// status 1. The UTF-8 name is accepted, and its two bytes C3 BC appear in the URI as %C3%BC. One
// refusal does not stop the printers after it.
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
  // The PPDs made for the two refused printers have to be gone as well, not just that of the
  // installed one.
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// An empty line, a line of white space and a line with only a bracketed part each yield no name.
// The printer data is still loaded, and the run ends normally with 0 printers instead of returning
// an error.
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

// A JSON null is read as a list without records, not as a reading error. The chosen name then
// finds nothing and fails as a printer with empty fields.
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

// In this mode only the first call hangs, so Slow runs into the time limit and Lab can still be
// installed after it.
TEST_F(InstallRun, GoesOnAfterAToolThatHangs) {
  setenv("PPD_TOOL_STANDIN_MODE", "hang-first", 1);
  handOff("Slow [A]\nLab [B]\n", "[" + printerRecord("Slow", "A", "user", "https://192.0.2.10:9164") + "," +
                                     printerRecord("Lab", "B", "user", "https://192.0.2.10:9164") + "]");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(installPrinters(options).has_value());
  const auto took = std::chrono::steady_clock::now() - started;

  // The lower bound shows that the tool was given its full time. The upper one leaves 8 seconds
  // for all the rest and would catch a second wait for the limit.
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
  // The printers file is unreadable as JSON on purpose: the error still names the selection file,
  // which shows that the selection is read first and that the run stops there.
  testing::writeFile(handoff::printerDataPath, "not JSON");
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
  // One character over the limit is enough. The valid line before it does not save the run: no
  // printer is installed from a selection that could be read only in part.
  handOff("Lab [B]\n" + std::string(handoff::maxSelectionLineLength + 1, 'x') + "\n", "null");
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
  // The array breaks off in the middle of a record.
  expectPrintersFileFailure("[{\"name\":", "failed to unmarshal JSON data from file /tmp/installer-printers.json: ");
}

TEST_F(InstallRun, EndsWithTheReadingErrorWhenThePrintersFileHoldsNoList) {
  // This is valid JSON, but an object where a list is expected, so it fails with the same start of
  // the message as broken JSON.
  expectPrintersFileFailure("{\"name\":\"Lab\"}",
                            "failed to unmarshal JSON data from file /tmp/installer-printers.json: ");
}

}  // namespace
}  // namespace client
