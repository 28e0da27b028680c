// The installer's whole sequence, end to end, with real parts only: the
// shipped client's fetch run asks a print server (the stand-in print server)
// for its printers; the picker's selection is written to the hand-off file;
// then the shipped client's install run has its IPP-to-PPD tool (the one
// built beside it, which asks driverless of cups-filters) describe each
// chosen printer over IPP through the print server, which forwards to a real
// IPP printer (ippeveprinter), and creates the queues in a private cupsd.
// Only the dialog program (zenity) is a stand-in: no user answers it here.
// Runs under a private /tmp (the hand-off files' fixed paths).

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/handoff/paths.hpp"
#include "support/process/process.hpp"
#include "tests/support/print_site.hpp"
#include "tests/support/run_captured.hpp"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

const std::string namesPath = handoff::printerNamesPath;
const std::string printersPath = handoff::printerDataPath;
const std::string selectionPath = handoff::selectedPrinterNamesPath;

// What the real printer calls itself; a PPD made from it names both.
const std::string printerMake = "Test";
const std::string printerModel = "Chain Printer 7";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// This process's environment with some variables set anew (a child sees the
// last value of a name).
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> env = process::currentEnvironment();
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

using testsupport::Finished;

// The printer and the scheduler are slow to start (avahi, cupsd), so the
// tests share them; each test has its own print server, work folder and
// hand-off files.
class Chain : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    site_.start({.printer = testsupport::PrintSite::Printer{printerMake, printerModel},
                 .scheduler = testsupport::PrintSite::SchedulerAt::Loopback,
                 .certificates = true});
    if (!site_.problem().empty()) return;
    scheduler_ = site_->scheduler();
    // The shipped client with its IPP-to-PPD tool and icon beside it, where
    // the PPD step's own user reaches them.
    for (const char* program : {"print-setup-client", "ipp2ppd", "notif-icon.png"}) {
      auto copied = site_->folder().reachableCopy(std::filesystem::path(VANTROSA_BINARY_DIR "/bin") / program);
      if (!copied) programsError_ = copied.error().message();
    }
    const std::filesystem::path programs = site_->folder().path() / "programs";
    shippedClient = (programs / "print-setup-client").string();
    shippedTool = (programs / "ipp2ppd").string();
    shippedIcon = (programs / "notif-icon.png").string();
  }

  static void TearDownTestSuite() {
    scheduler_ = nullptr;
    site_.stop();
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr)
        << "this test writes the fixed /tmp hand-off paths: run it through scripts/with-private-tmp (ctest does)";
    ASSERT_EQ(site_.problem(), "");
    ASSERT_EQ(programsError_, "");
    scheduler_->removeAllQueues();
    for (const std::string& path : {namesPath, printersPath, selectionPath}) std::filesystem::remove(path);

    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir_.emplace(std::move(*made));
    work_ = std::filesystem::path(dir_->path()) / "work";
    ppdTmp_ = std::filesystem::path(dir_->path()) / "tmp";
    standIns_ = std::filesystem::path(dir_->path()) / "bin";
    dialogs_ = std::filesystem::path(dir_->path()) / "dialogs";
    for (const auto& folder : {work_, ppdTmp_, standIns_}) std::filesystem::create_directory(folder);

    // The dialog program records each call's arguments, NUL-terminated, one
    // call after the other.
    const std::filesystem::path zenity = standIns_ / "zenity";
    writeFile(zenity, "#!/bin/sh\nprintf '%s\\0' \"$@\" >>'" + dialogs_.string() + "'\nprintf '\\n' >>'" +
                          dialogs_.string() + "'\n");
    chmod(zenity.c_str(), 0755);

    // Run as root, the client has each printer described by a user of its
    // own, whose TLS relay reads the site's CA through SSL_CERT_FILE as well.
    if (GetParam()) certs_ = *site_->certificates();
    auto server = site_->startServer(
        {
            {"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
            {"/printers",
             {{"json",
               {
                   {{"name", "Lab"}, {"description", "Basement"}, {"authMode", "standalone-none"}},
                   {{"name", "Front Desk (Colour)"}, {"description", "Level 2, by the lifts"}, {"authMode", "user"}},
                   {{"name", "Annex"}, {"description", "Not chosen"}, {"authMode", "standalone-none"}},
               }}}},
        },
        GetParam());
    ASSERT_TRUE(server) << server.error().message();
    server_.emplace(std::move(*server));
  }

  // Runs `program` with `args` in the work folder (where it writes
  // installer.log), with the stand-ins first on PATH, a display for the
  // dialog program (which the stand-in never opens) and the private cupsd as
  // CUPS_SERVER.
  Finished runClient(const std::string& program, const std::vector<std::string>& args) {
    process::Command command;
    command.argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_.string(), program};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> overrides{
        {"PATH", standIns_.string() + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin")},
        {"CUPS_SERVER", scheduler_->server()},
        {"DISPLAY", ":97"},
        {"WAYLAND_DISPLAY", ""},
        {"TMPDIR", ppdTmp_.string()},
    };
    if (certs_) overrides["SSL_CERT_FILE"] = certs_->caFile;
    command.env = environmentWith(overrides);
    command.timeout = std::chrono::seconds(60);
    return testsupport::runCaptured(command, testsupport::ErrorOutput::Shown);
  }

  // Each dialog program call's arguments, in call order.
  std::vector<std::vector<std::string>> dialogCalls() const {
    std::vector<std::vector<std::string>> calls;
    for (const std::string& call : lines(readFile(dialogs_))) {
      std::vector<std::string> args;
      std::istringstream in(call);
      for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
      calls.push_back(args);
    }
    return calls;
  }

  std::string origin() const { return server_->origin(); }
  // The device URI scheme and address of the print server: ipp for http,
  // ipps for https.
  std::string ippOrigin() const {
    return (GetParam() ? "ipps://127.0.0.1:" : "ipp://127.0.0.1:") + std::to_string(server_->port());
  }

  static inline testsupport::SharedSite site_;
  static inline std::string programsError_;
  static inline std::string shippedClient;
  static inline std::string shippedTool;
  static inline std::string shippedIcon;
  static inline cupstest::Scheduler* scheduler_ = nullptr;

  std::optional<testsupport::TempDir> dir_;
  std::optional<testsupport::TestCertificates> certs_;
  std::optional<testsupport::PrintServer> server_;
  std::filesystem::path work_;
  std::filesystem::path ppdTmp_;
  std::filesystem::path standIns_;
  std::filesystem::path dialogs_;
};


TEST_P(Chain, InstallsTheChosenPrintersWithPPDsFromTheRealPrinter) {
  // The fetch run, as the installer starts it.
  const std::string hostPort = "127.0.0.1_" + std::to_string(server_->port());
  const Finished fetched =
      runClient(shippedClient, GetParam() ? std::vector<std::string>{"-fetch", hostPort}
                                        : std::vector<std::string>{"-fetch", "-useSSL=false", hostPort});
  ASSERT_TRUE(fetched.exit.success()) << fetched.exit.describe() << "\n" << readFile(work_ / "installer.log");
  EXPECT_EQ(fetched.out, "Logging to \"installer.log\"");
  const std::string names = readFile(namesPath);
  ASSERT_EQ(names, "Annex [Not chosen]\nFront Desk (Colour) [Level 2, by the lifts]\nLab [Basement]\n");
  EXPECT_THAT(readFile(printersPath), HasSubstr("\"serverURL\": \"" + origin() + "\""));

  // The user ticks two entries and presses OK: the picker writes the chosen
  // lines joined by line feeds, without a final one.
  const std::vector<std::string> shown = lines(names);
  writeFile(selectionPath, shown[1] + "\n" + shown[2]);

  const Finished installed = runClient(shippedClient, {});
  ASSERT_TRUE(installed.exit.success()) << installed.exit.describe() << "\n" << readFile(work_ / "installer.log");
  EXPECT_EQ(installed.out, "Logging to \"installer.log\"");

  EXPECT_THAT(dialogCalls(), ElementsAre(ElementsAre("--info", "--title=Success!",
                                                     "--text=2 printers successfully installed.",
                                                     "--window-icon=" + shippedIcon,
                                                     "--no-markup")));

  // The queues, read back from the scheduler: addressed at the print server,
  // described by PPDs that the real printer's attributes produced.
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Front_Desk__Colour_", "Lab"));
  EXPECT_EQ(scheduler_->deviceURI("Front_Desk__Colour_"),
            ippOrigin() + "/printers/Front%20Desk%20%28Colour%29?auth=true");
  EXPECT_EQ(scheduler_->deviceURI("Lab"), ippOrigin() + "/printers/Lab?auth=true");
  const std::string makeAndModel = printerMake + " " + printerModel + ", driverless";
  const auto frontDesk = scheduler_->queueOptions("Front_Desk__Colour_").value_or(std::map<std::string, std::string>{});
  EXPECT_THAT(frontDesk, Contains(Pair("printer-make-and-model", StartsWith(makeAndModel))));
  EXPECT_THAT(frontDesk, Contains(Pair("printer-info", "Front Desk (Colour)")));
  EXPECT_THAT(frontDesk, Contains(Pair("printer-location", "Level 2, by the lifts")));
  EXPECT_THAT(frontDesk, Contains(Pair("auth-info-required", "username,password")));
  const auto lab = scheduler_->queueOptions("Lab").value_or(std::map<std::string, std::string>{});
  EXPECT_THAT(lab, Contains(Pair("printer-make-and-model", StartsWith(makeAndModel))));
  EXPECT_THAT(lab, Contains(Pair("printer-location", "Basement")));
  EXPECT_THAT(lab, Not(Contains(Key("auth-info-required"))));

  // The tool reached the printer through the print server, once per chosen
  // printer, as IPP requests on each printer's own path.
  std::vector<std::string> ippPaths;
  for (const testsupport::SeenRequest& request : server_->requests()) {
    if (request.method == "POST") ippPaths.push_back(request.path);
  }
  EXPECT_THAT(ippPaths, Contains(StartsWith("/printers/Front%20Desk%20")));
  EXPECT_THAT(ippPaths, Contains("/printers/Lab"));
  EXPECT_THAT(ippPaths, Not(Contains(HasSubstr("Annex"))));
  EXPECT_TRUE(std::filesystem::is_empty(ppdTmp_)) << "no PPD may be left behind";

  // installer.log holds both runs, the fetch run first, and no error.
  const std::vector<std::string> log = lines(readFile(work_ / "installer.log"));
  const auto position = [&log](const std::string& text) {
    return std::find_if(log.begin(), log.end(), [&text](const std::string& line) {
             return line.find(text) != std::string::npos;
           }) - log.begin();
  };
  const auto fetchStart = position("--- Starting Brindlex Vantrosa Client (Build:836) ---");
  const auto fetchEnd = position("Written printer data \"/tmp/installer-printers.json\"");
  const auto installStart = position(" -------------- Installing printers -------------- ");
  const auto toolCall = position("Calling \"" + shippedTool + "\": [" + ippOrigin() +
                                 "/printers/Front%20Desk%20%28Colour%29 ]");
  const auto lastQueue = position("Calling lpadmin: [-p Lab -D Lab -E -v " + ippOrigin() + "/printers/Lab?auth=true");
  const auto end = static_cast<std::ptrdiff_t>(log.size());
  EXPECT_LT(fetchStart, fetchEnd);
  EXPECT_LT(fetchEnd, installStart);
  EXPECT_LT(installStart, toolCall);
  EXPECT_LT(toolCall, lastQueue);
  EXPECT_LT(lastQueue, end);
  EXPECT_THAT(log, Not(Contains(StartsWith("ERROR"))));
}

INSTANTIATE_TEST_SUITE_P(PrintServerScheme, Chain, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HTTPS" : "HTTP"; });

}  // namespace
