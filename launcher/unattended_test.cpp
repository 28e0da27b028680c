// The launcher without a window (--list, --all, --printer, --remove,
// --remove-all), end to end with
// real parts: the installed launcher runs the shipped client's fetch run
// against the stand-in print server, which forwards IPP to a real printer
// (ippeveprinter), and its install run, whose IPP-to-PPD helper asks that
// printer through driverless, creates the queues in a private cupsd. The
// launcher then asks that cupsd for its queues. Only zenity and pkexec are
// stand-ins, and only to record that they are never started.
// Runs under a private /tmp (the hand-off files' fixed paths); needs root
// (cupsd, avahi-daemon, and the other users played with setpriv).

#include <grp.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/handoff/paths.hpp"
#include "support/process/process.hpp"
#include "support/textfmt/textfmt.hpp"
#include "tests/support/errno_words.hpp"
#include "tests/support/files.hpp"
#include "tests/support/print_site.hpp"
#include "tests/support/run_captured.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::EndsWith;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

using testfiles::everyone;
using testfiles::readFile;
using testfiles::writeFile;

const std::string namesPath = handoff::printerNamesPath;
const std::string printersPath = handoff::printerDataPath;
const std::string selectionPath = handoff::selectedPrinterNamesPath;
const std::string doneFlagPath = handoff::doneFlagPath;
const std::string installHeader = " -------------- Installing printers -------------- ";
const fs::path rootLogRoot = "/var/log/vantrosa-print-setup";

enum class User { Root, Nobody, NobodyInLpadmin };

using testsupport::Finished;

// The print site's installation (cmake --install), copied under
// `top`/prefix, with a picker that cancels, and stand-ins for zenity and
// pkexec under `top`/bin that record each call in `top`/records. Every folder
// can be entered by another user; `top`/state and `top`/records can be
// written by everyone.
void installLayout(const fs::path& installed, const fs::path& top) {
  const fs::path programs = top / "prefix/libexec/vantrosa";
  fs::copy(installed, top / "prefix", fs::copy_options::recursive);
  // The picker presses Cancel at once.
  fs::remove(programs / "queue_picker");
  writeFile(programs / "queue_picker", "#!/bin/sh\n: >" + doneFlagPath + "\n", everyone);
  fs::create_directory(top / "bin");
  for (const char* standIn : {"zenity", "pkexec"}) {
    writeFile(top / "bin" / standIn,
              std::string("#!/bin/sh\necho \"$*\" >>'") + (top / "records" / standIn).string() + "'\n", everyone);
  }
  for (const char* writable : {"state", "records"}) {
    fs::create_directory(top / writable);
    fs::permissions(top / writable, fs::perms::all);
  }
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (entry.is_directory() && entry.path() != top / "state" && entry.path() != top / "records") {
      fs::permissions(entry.path(), everyone);
    }
  }
  fs::permissions(top, everyone);
}

// Runs the installed launcher as `user` with `args`. Its environment is this
// process's without a desktop session, plus `extra`, which wins; the
// stand-ins come first on PATH.
Finished launch(const fs::path& top, User user, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extra = {}) {
  std::vector<std::string> argv;
  if (user != User::Root) {
    argv = {"setpriv", "--reuid=65534", "--regid=65534"};
    if (user == User::NobodyInLpadmin) {
      const group* lpadmin = getgrnam("lpadmin");
      EXPECT_NE(lpadmin, nullptr) << "no group lpadmin (package cups)";
      argv.push_back("--groups=" + std::to_string(lpadmin != nullptr ? lpadmin->gr_gid : 0));
    } else {
      argv.push_back("--clear-groups");
    }
  }
  argv.push_back((top / "prefix/bin/vantrosa-print-setup").string());
  argv.insert(argv.end(), args.begin(), args.end());

  static const std::set<std::string> session{"DISPLAY",       "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                             "DBUS_SESSION_BUS_ADDRESS", "CUPS_SERVER", "TMPDIR"};
  std::vector<std::string> env;
  for (const std::string& entry : process::currentEnvironment()) {
    const std::string name = entry.substr(0, entry.find('='));
    // A variable given twice would be read at its first entry.
    if (!session.contains(name) && !extra.contains(name)) env.push_back(entry);
  }
  env.push_back("PATH=" + (top / "bin").string() + ":/usr/local/bin:/usr/bin:/bin");
  env.push_back("XDG_STATE_HOME=" + (top / "state").string());
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);

  process::Command command{.argv = argv, .env = env};
  command.timeout = std::chrono::seconds(120);
  return testsupport::runCaptured(command, testsupport::ErrorOutput::Apart);
}

std::string hostPort(const testsupport::PrintServer& server) { return "127.0.0.1_" + std::to_string(server.port()); }

// What the server below offers, and the queues the install run names them.
const nlohmann::json offeredPrinters = {
    {{"name", "Lab"}, {"description", "Basement"}, {"authMode", "standalone-none"}},
    {{"name", "Front Desk (Colour)"}, {"description", "Level 2, by the lifts"}, {"authMode", "user"}},
    {{"name", "Annex"}, {"description", "Building B"}, {"authMode", "standalone-none"}},
};

// The printer and the scheduler are slow to start (avahi, cupsd), so the
// tests share them; each test has its own print server, installation and
// hand-off files, and starts with no queues.
class Unattended : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Root's install run goes through install-as-root, whose lpadmin uses the
    // system's scheduler at its usual socket and which logs under /var/log:
    // here both are the suite's own, and the private cupsd listens there.
    site_.start({.printer = testsupport::PrintSite::Printer{"Test", "Fleet Printer 5"},
                 .scheduler = testsupport::PrintSite::SchedulerAt::SystemSocket,
                 .installLayout = true});
    if (site_.problem().empty()) scheduler_ = site_->scheduler();
  }

  static void TearDownTestSuite() {
    scheduler_ = nullptr;
    site_.stop();
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr)
        << "this test writes the fixed /tmp hand-off paths: run it through scripts/with-private-tmp (ctest does)";
    ASSERT_EQ(site_.problem(), "");
    scheduler_->removeAllQueues();
    // /var/log is the suite's own: each test starts without root's folders.
    fs::remove_all(rootLogRoot);
    // Root's files from the test before would be in another user's way.
    for (const std::string& path : {namesPath, printersPath, selectionPath}) fs::remove(path);
    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir_.emplace(std::move(*made));
    installLayout(site_->prefix(), top());
  }

  fs::path top() const { return dir_->path(); }

  // A print server over plain HTTP that offers `printers` and forwards their
  // IPP requests to the real printer; its server list names itself, then
  // `otherServers`.
  testsupport::PrintServer startServer(const nlohmann::json& printers,
                                       const std::vector<std::string>& otherServers = {}) {
    nlohmann::json servers = {"{{ORIGIN}}"};
    for (const std::string& other : otherServers) servers.push_back(other);
    auto server =
        site_->startServer({{"/servers", {{"json", {{"servers", servers}}}}}, {"/printers", {{"json", printers}}}});
    EXPECT_TRUE(server) << server.error().message();
    return std::move(*server);
  }

  Finished launchAs(User user, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> env{{"CUPS_SERVER", scheduler_->server()}};
    env.insert(extra.begin(), extra.end());
    return launch(top(), user, args, env);
  }

  // The working folders that the runs made: a user's in their state folder,
  // root's beside the root side's under /var/log.
  std::vector<fs::path> workingFolders() const {
    std::vector<fs::path> folders;
    const fs::path state = top() / "state/vantrosa-print-setup";
    if (fs::exists(state)) {
      for (const auto& entry : fs::directory_iterator(state)) folders.push_back(entry.path());
    }
    if (fs::exists(rootLogRoot)) {
      for (const auto& entry : fs::directory_iterator(rootLogRoot)) {
        if (entry.path().filename().string().find("-launcher.") != std::string::npos) folders.push_back(entry.path());
      }
    }
    return folders;
  }

  std::string record(const std::string& standIn) const { return readFile(top() / "records" / standIn); }

  // A queue that this product did not make, or one made as an earlier run
  // would have made it, through the real lpadmin.
  static void addQueue(const std::string& name, const std::string& deviceURI) {
    process::Command lpadmin{.argv = {"lpadmin", "-p", name, "-E", "-v", deviceURI},
                             .env = process::currentEnvironment()};
    lpadmin.env->push_back("CUPS_SERVER=" + scheduler_->server());
    std::string output;
    lpadmin.out = process::captureInto(output);
    lpadmin.err = process::SameAsStdout{};
    const auto exit = process::run(lpadmin);
    ASSERT_TRUE(exit && exit->success()) << output;
  }

  static inline testsupport::SharedSite site_;
  static inline cupstest::Scheduler* scheduler_ = nullptr;

  std::optional<testsupport::TempDir> dir_;
};

TEST_F(Unattended, AllTwiceInstallsOnceAndSaysSoAndWritesNoFileThroughALink) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  // Another user's link where the selection goes: root must replace it, not
  // write through it.
  const fs::path victim = top() / "victim";
  writeFile(victim, "root's own file\n");
  ASSERT_EQ(symlink(victim.c_str(), selectionPath.c_str()), 0);
  ASSERT_EQ(lchown(selectionPath.c_str(), 65534, 65534), 0);

  // A desktop session's display: still no window.
  const std::map<std::string, std::string> desktop{{"DISPLAY", ":99"}};
  const Finished first = launchAs(User::Root, {"--all", "--http", hostPort(server)}, desktop);
  ASSERT_EQ(first.exit.code, 0) << first.out << first.err;
  EXPECT_THAT(first.out, HasSubstr("every chosen printer has its queue (3)"));
  EXPECT_THAT(first.out, EndsWith("\nchanged\n"));
  EXPECT_THAT(first.err, IsEmpty());
  const std::vector<std::string> queues = scheduler_->queues();
  EXPECT_THAT(queues, UnorderedElementsAre("Annex", "Front_Desk__Colour_", "Lab"));
  EXPECT_EQ(scheduler_->deviceURI("Lab"), "ipp://127.0.0.1:" + std::to_string(server.port()) + "/printers/Lab?auth=true");

  // What the picker writes after "Select All" and OK.
  EXPECT_FALSE(fs::is_symlink(selectionPath));
  EXPECT_EQ(readFile(selectionPath),
            "Annex [Building B]\nFront Desk (Colour) [Level 2, by the lifts]\nLab [Basement]");
  EXPECT_EQ(readFile(victim), "root's own file\n");

  // Root's install run went through install-as-root: it has its own
  // root-owned log under /var/log, which the launcher names at the end.
  const std::string marker = "the log is ";
  const std::size_t at = first.out.rfind(marker);
  ASSERT_NE(at, std::string::npos) << first.out;
  const std::string log = first.out.substr(at + marker.size(), first.out.find('\n', at) - at - marker.size());
  EXPECT_THAT(log, StartsWith("/var/log/vantrosa-print-setup/"));
  EXPECT_THAT(readFile(log), HasSubstr(installHeader));

  // Every queue already prints to its printer: nothing is installed again.
  const Finished second = launchAs(User::Root, {"--all", "--http", hostPort(server)}, desktop);
  ASSERT_EQ(second.exit.code, 0) << second.out << second.err;
  EXPECT_THAT(second.out, AllOf(HasSubstr("every chosen printer already has its queue (3); nothing was changed"),
                                EndsWith("\nunchanged\n"), Not(HasSubstr(marker))));
  EXPECT_THAT(second.err, IsEmpty());
  EXPECT_EQ(scheduler_->queues(), queues);
  EXPECT_THAT(record("zenity"), IsEmpty());
  EXPECT_THAT(record("pkexec"), IsEmpty());
  ASSERT_EQ(workingFolders().size(), 2u);
}

// A queue of a chosen printer that prints elsewhere (the printer moved to
// another print server) is set up again; the printers whose queue is right
// are left alone.
TEST_F(Unattended, OnlyTheQueuesThatAreNotAsTheInstallRunMakesThemAreInstalled) {
  {
    const testsupport::PrintServer before = startServer(offeredPrinters);
    ASSERT_EQ(launchAs(User::NobodyInLpadmin, {"--printer", "Annex", "--http", hostPort(before)}).exit.code, 0);
  }
  const testsupport::PrintServer server = startServer(offeredPrinters);
  ASSERT_EQ(launchAs(User::NobodyInLpadmin, {"--printer", "Lab", "--http", hostPort(server)}).exit.code, 0);

  const Finished run =
      launchAs(User::NobodyInLpadmin, {"--printer", "Lab", "--printer", "Annex", "--http", hostPort(server)});
  ASSERT_EQ(run.exit.code, 0) << run.out << run.err << readFile(std::ranges::max(workingFolders()) / "installer.log");
  EXPECT_THAT(run.out, AllOf(HasSubstr("installing the chosen printers without a queue (1 of 2)"),
                             HasSubstr("every chosen printer has its queue (2)"), EndsWith("\nchanged\n")));
  EXPECT_EQ(readFile(selectionPath), "Annex [Building B]");
  EXPECT_EQ(scheduler_->deviceURI("Annex"), "ipp://127.0.0.1:" + std::to_string(server.port()) + "/printers/Annex?auth=true");
}

TEST_F(Unattended, PrinterInstallsOnlyTheNamedOnesForAMemberOfLpadmin) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  const Finished run = launchAs(User::NobodyInLpadmin, {"--printer", "Lab", "--http", "--printer",
                                                        "Front Desk (Colour)", hostPort(server)});
  ASSERT_EQ(run.exit.code, 0) << run.out << run.err;
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Front_Desk__Colour_", "Lab"));
  // In the picker's order, whatever the order on the command line.
  EXPECT_EQ(readFile(selectionPath), "Front Desk (Colour) [Level 2, by the lifts]\nLab [Basement]");
  struct stat info {};
  ASSERT_EQ(lstat(selectionPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_THAT(record("pkexec"), IsEmpty());
}

TEST_F(Unattended, AnUnknownPrinterNameInstallsNothing) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  // A name as the server gives it: the line's description is not part of it.
  const Finished run =
      launchAs(User::Root, {"--http", "--printer", "Lab", "--printer", "Lab [Basement]", hostPort(server)});
  EXPECT_EQ(run.exit.code, 2) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr("the print service offers no printer named \"Lab [Basement]\""));
  EXPECT_THAT(run.out, AllOf(Not(HasSubstr("changed\n")), Not(HasSubstr("unchanged\n"))));
  EXPECT_THAT(run.err, Not(HasSubstr("named \"Lab\"")));
  EXPECT_THAT(scheduler_->queues(), IsEmpty());
  EXPECT_FALSE(fs::exists(selectionPath));
  ASSERT_EQ(workingFolders().size(), 1u);
  EXPECT_THAT(readFile(workingFolders().front() / "installer.log"), Not(HasSubstr(installHeader)));
}

// A printer named like an option ("-l") is a name like any other when the
// queues are checked: without its queue it is named, not taken for done.
TEST_F(Unattended, APrinterWithoutAPPDIsNamedAndTheOthersInstalled) {
  // A second server lists "Broken" and "-l" but answers no IPP for them, so
  // no PPD can be made for them.
  auto unreachable = testsupport::PrintServer::start(
      {{"/printers",
        {{"json",
          {{{"name", "Broken"}, {"description", "Nowhere"}, {"authMode", "user"}},
           {{"name", "-l"}, {"description", "Lists"}, {"authMode", "user"}}}}}}});
  ASSERT_TRUE(unreachable) << unreachable.error().message();
  const testsupport::PrintServer server = startServer(offeredPrinters, {unreachable->origin()});

  const Finished run = launchAs(User::NobodyInLpadmin, {"--all", "--http", hostPort(server)});
  EXPECT_EQ(run.exit.code, 1) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr("no queue for printer \"Broken\""));
  EXPECT_THAT(run.err, HasSubstr("no queue for printer \"-l\""));
  EXPECT_THAT(run.err, HasSubstr("2 of 5 chosen printers could not be installed"));
  // Three queues were made all the same.
  EXPECT_THAT(run.out, EndsWith("\nchanged\n"));
  EXPECT_THAT(run.err, AllOf(Not(HasSubstr("\"Lab\"")), Not(HasSubstr("\"Annex\""))));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex", "Front_Desk__Colour_", "Lab"));
}

// Under a German locale, where programs' words differ from the C locale's,
// root's and a CUPS administrator's runs install as under any other; they
// say so in German, and the fleet tools' last line stays as it is.
TEST_F(Unattended, RunsWithoutAWindowWorkUnderAGermanLocale) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  const std::map<std::string, std::string> german{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}};
  struct Case {
    User user;
    std::vector<std::string> args;
    std::vector<std::string> queues;
  };
  const Case cases[] = {
      {User::Root, {"--all", "--http", hostPort(server)}, {"Annex", "Front_Desk__Colour_", "Lab"}},
      {User::NobodyInLpadmin, {"--printer", "Lab", "--http", hostPort(server)}, {"Lab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    scheduler_->removeAllQueues();
    // Root's files would be in the next user's way.
    for (const std::string& path : {namesPath, printersPath, selectionPath}) fs::remove(path);
    const Finished run = launchAs(c.user, c.args, german);
    EXPECT_EQ(run.exit.code, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("jeder gewählte Drucker hat seine Warteschlange (" +
                                   std::to_string(c.queues.size()) + ")"));
    EXPECT_THAT(run.out, HasSubstr("Warteschlange Lab für \"Lab\" angelegt\n"));
    EXPECT_THAT(run.out, EndsWith("\nchanged\n"));
    EXPECT_THAT(scheduler_->queues(), ::testing::UnorderedElementsAreArray(c.queues));
  }
}

// The picker's lines: cut at every line break it knows, blank pieces left
// out, duplicates kept, in the names file's order (sorted by name).
TEST_F(Unattended, ListPrintsThePickersLinesWithoutRightsOrDisplayOverHTTPS) {
  auto certs = testsupport::makeTestCertificates((top() / "certs").string());
  ASSERT_TRUE(certs) << certs.error().message();
  fs::permissions(top() / "certs", everyone);
  fs::permissions(certs->caFile, everyone);
  auto server = testsupport::PrintServer::start(
      {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
       {"/printers",
        {{"json",
          {
              {{"name", "Lab"}, {"description", "Basement"}, {"authMode", "user"}},
              {{"name", "Upper\u2028Lower"}, {"description", "Two lines"}, {"authMode", "user"}},
              {{"name", "Annex"}, {"description", "Building B"}, {"authMode", "user"}},
              {{"name", "\t\r"}, {"description", "Tab"}, {"authMode", "user"}},
              {{"name", "Clear\x1b[2J"}, {"description", "Escape"}, {"authMode", "user"}},
              {{"name", "Lab"}, {"description", "Basement"}, {"authMode", "user"}},
          }}}}},
      &*certs);
  ASSERT_TRUE(server) << server.error().message();

  const Finished run = launchAs(User::Nobody, {"--list", hostPort(*server)}, {{"SSL_CERT_FILE", certs->caFile}});
  ASSERT_EQ(run.exit.code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, " [Tab]\nAnnex [Building B]\nClear\\x1b[2J [Escape]\nLab [Basement]\nLab [Basement]\nUpper\nLower [Two "
                     "lines]\n");
  EXPECT_THAT(run.err, IsEmpty());
  EXPECT_THAT(scheduler_->queues(), IsEmpty());
}

// Root's fetch trusts the system's certificate authorities only: a fleet run
// started with sudo -E does not take the caller's.
TEST_F(Unattended, RootsFetchDoesNotTakeTheCallersCertificateAuthority) {
  auto certs = testsupport::makeTestCertificates((top() / "certs").string());
  ASSERT_TRUE(certs) << certs.error().message();
  fs::permissions(top() / "certs", everyone);
  fs::permissions(certs->caFile, everyone);
  auto server = testsupport::PrintServer::start(
      {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}}, {"/printers", {{"json", offeredPrinters}}}}, &*certs);
  ASSERT_TRUE(server) << server.error().message();

  const Finished byUser = launchAs(User::Nobody, {"--list", hostPort(*server)}, {{"SSL_CERT_FILE", certs->caFile}});
  ASSERT_EQ(byUser.exit.code, 0) << "the user's own run trusts it\n" << byUser.err;
  for (const auto& [name, value] : std::map<std::string, std::string>{{"SSL_CERT_FILE", certs->caFile},
                                                                      {"SSL_CERT_DIR", (top() / "certs").string()}}) {
    SCOPED_TRACE(name);
    const Finished byRoot = launchAs(User::Root, {"--all", hostPort(*server)}, {{name, value}});
    EXPECT_EQ(byRoot.exit.code, 1) << byRoot.out << byRoot.err;
    EXPECT_THAT(scheduler_->queues(), IsEmpty());
  }
}

// A fleet run replaces only this product's queues: a queue of the machine
// named like a printer of the service is refused by name and left alone,
// until root hands it over with --replace.
TEST_F(Unattended, AllLeavesTheMachinesOwnQueuesAloneUnlessRootHandsThemOver) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  addQueue("Lab", "socket://127.0.0.1:9100");
  addQueue("Annex", "usb://Maker/Model?serial=1");

  const Finished first = launchAs(User::Root, {"--all", "--http", hostPort(server)});
  EXPECT_EQ(first.exit.code, 1) << first.out << first.err;
  std::string rootSide;
  for (const fs::path& folder : workingFolders()) rootSide += readFile(folder / "client-output.txt");
  for (const std::string name : {"Lab", "Annex"}) {
    EXPECT_THAT(first.err, HasSubstr("no queue for printer \"" + name + "\""));
    EXPECT_THAT(rootSide, HasSubstr("printer \"" + name + "\" refused: the queue \"" + name +
                                    "\" already exists and was not made by this program"));
  }
  EXPECT_EQ(scheduler_->deviceURI("Lab"), "socket://127.0.0.1:9100");
  EXPECT_EQ(scheduler_->deviceURI("Annex"), "usb://Maker/Model?serial=1");
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex", "Front_Desk__Colour_", "Lab"));

  const Finished handedOver = launchAs(User::Root, {"--all", "--replace", "lab", "--http", hostPort(server)});
  EXPECT_EQ(handedOver.exit.code, 1) << handedOver.out << handedOver.err;
  EXPECT_THAT(handedOver.out, EndsWith("\nchanged\n"));
  EXPECT_EQ(scheduler_->deviceURI("Lab"),
            "ipp://127.0.0.1:" + std::to_string(server.port()) + "/printers/Lab?auth=true");
  EXPECT_EQ(scheduler_->deviceURI("Annex"), "usb://Maker/Model?serial=1");

  ASSERT_EQ(launchAs(User::Root, {"--remove-all"}).exit.code, 0);
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex"));
}

TEST_F(Unattended, AUserWhoMayNotAdministerCupsIsRefusedWithoutAPrompt) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  for (const auto& args : {std::vector<std::string>{"--all", "--http", hostPort(server)},
                           std::vector<std::string>{"--printer", "Lab", "--http", hostPort(server)}}) {
    const Finished run = launchAs(User::Nobody, args, {{"DISPLAY", ":99"}});
    EXPECT_EQ(run.exit.code, 1) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("needs root or membership of a CUPS administrators' group"));
  }
  EXPECT_THAT(scheduler_->queues(), IsEmpty());
  EXPECT_FALSE(fs::exists(selectionPath));
  EXPECT_THAT(record("pkexec"), IsEmpty());
  EXPECT_THAT(record("zenity"), IsEmpty());
}

// A queue of the same name as one of the service's printers that this
// product did not make, and one of another name.
TEST_F(Unattended, RemoveTakesOnlyThisProductsQueuesAndSaysWhetherItChangedAnything) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  ASSERT_EQ(launchAs(User::Root, {"--printer", "Lab", "--printer", "Front Desk (Colour)", "--http", hostPort(server)})
                .exit.code,
            0);
  addQueue("Annex", "socket://127.0.0.1:9100");
  addQueue("Office", "ipp://127.0.0.1:631/ipp/print");

  struct Step {
    std::string what;
    User user;
    std::vector<std::string> args;
    int status;
    std::string line;  // the last line on standard output, "" for none
    std::string says;  // on standard error
    std::vector<std::string> queuesAfter;
  };
  const Step steps[] = {
      {"a user without rights", User::Nobody, {"--remove", "Lab"}, 1, "",
       "removing queues needs root or membership of a CUPS administrators' group",
       {"Annex", "Front_Desk__Colour_", "Lab", "Office"}},
      {"the same-named queue of another", User::Root, {"--remove", "Lab", "--remove", "Annex"}, 2, "",
       "the queue \"Annex\" was not made by Vantrosa Print Setup (it prints to \"socket://127.0.0.1:9100\"); "
       "nothing was removed",
       {"Annex", "Front_Desk__Colour_", "Lab", "Office"}},
      {"by the queue's name, letter case aside", User::NobodyInLpadmin, {"--remove", "lab"}, 0, "changed", "",
       {"Annex", "Front_Desk__Colour_", "Office"}},
      {"again", User::NobodyInLpadmin, {"--remove", "Lab"}, 0, "unchanged", "there is no queue \"Lab\" to remove",
       {"Annex", "Front_Desk__Colour_", "Office"}},
      {"all", User::Root, {"--remove-all"}, 0, "changed", "", {"Annex", "Office"}},
      {"all again", User::Root, {"--remove-all"}, 0, "unchanged", "", {"Annex", "Office"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Finished run = launchAs(step.user, step.args, {{"DISPLAY", ":99"}});
    EXPECT_EQ(run.exit.code, step.status) << run.out << run.err;
    if (step.line.empty()) {
      EXPECT_THAT(run.out, AllOf(Not(HasSubstr("changed\n")), Not(HasSubstr("unchanged\n"))));
    } else {
      EXPECT_THAT(run.out, EndsWith("\n" + step.line + "\n"));
    }
    if (step.says.empty()) {
      EXPECT_THAT(run.err, IsEmpty());
    } else {
      EXPECT_THAT(run.err, HasSubstr(step.says));
    }
    EXPECT_THAT(scheduler_->queues(), UnorderedElementsAreArray(step.queuesAfter));
  }
  EXPECT_THAT(record("zenity"), IsEmpty());
  EXPECT_THAT(record("pkexec"), IsEmpty());
}

TEST_F(Unattended, RemoveByThePrintersNameNamesEachQueueRemoved) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  ASSERT_EQ(launchAs(User::Root, {"--all", "--http", hostPort(server)}).exit.code, 0);
  const Finished run = launchAs(User::Root, {"--remove", "Front Desk (Colour)", "--remove", "Annex"});
  ASSERT_EQ(run.exit.code, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "vantrosa-print-setup: removed the queue Front_Desk__Colour_\n"
            "vantrosa-print-setup: removed the queue Annex\n"
            "vantrosa-print-setup: done, no queue asked for is left\n"
            "changed\n");
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Lab"));
}

// A service of two servers, north and south (listed with their own paths on
// one print server): what each offers, as the service changes between runs.
nlohmann::json serviceRoutes(const nlohmann::json& north, const nlohmann::json& south) {
  return {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}/north", "{{ORIGIN}}/south"}}}}}},
          {"/north/printers", north},
          {"/south/printers", south}};
}
const nlohmann::json lab = offeredPrinters[0];
const nlohmann::json frontDesk = offeredPrinters[1];
const nlohmann::json annex = offeredPrinters[2];

// --sync as root against the real scheduler: it installs what the service
// offers, then follows it as it retires a printer and moves one to its other
// server, and leaves alone a queue of the machine's own and another
// service's; a server that cannot be read, or a service that offers
// nothing, changes nothing; a dry run and the JSON listing tell the plan and
// the state without changing anything.
TEST_F(Unattended, SyncFollowsTheServiceAsItChanges) {
  const testsupport::PrintServer server = startServer(offeredPrinters);
  ASSERT_TRUE(server.setRoutes(serviceRoutes({{"json", {lab, annex}}}, {{"json", {frontDesk}}})));
  const std::string origin = "ipp://127.0.0.1:" + std::to_string(server.port());
  const auto at = [&](const std::string& side, const std::string& printer) {
    return origin + "/" + side + "/printers/" + printer + "?auth=true";
  };
  const std::vector<std::string> sync = {"--sync", "--http", "127.0.0.1:" + std::to_string(server.port())};

  const Finished first = launchAs(User::Root, sync);
  ASSERT_EQ(first.exit.code, 0) << first.out << first.err;
  EXPECT_THAT(first.out, EndsWith("\nchanged\n"));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex", "Front_Desk__Colour_", "Lab"));
  EXPECT_EQ(scheduler_->deviceURI("Annex"), at("north", "Annex"));
  addQueue("Office", "socket://127.0.0.1:9100");
  const std::string elsewhere = "ipp://127.0.0.1:1/printers/Elsewhere?auth=true";
  addQueue("Elsewhere", elsewhere);

  // Front Desk retired, Annex moved to the south server.
  ASSERT_TRUE(server.setRoutes(serviceRoutes({{"json", {lab}}}, {{"json", {annex}}})));
  // A user's run could not replace root's hand-off files.
  const auto handOffFilesGone = [] {
    for (const std::string& path : {namesPath, printersPath, selectionPath}) fs::remove(path);
  };
  handOffFilesGone();
  std::vector<std::string> dryRun = sync;
  dryRun.push_back("--dry-run");
  const Finished plan = launchAs(User::Nobody, dryRun);
  ASSERT_EQ(plan.exit.code, 0) << plan.out << plan.err;
  EXPECT_THAT(plan.out, AllOf(HasSubstr("keep Lab\n"),
                              HasSubstr("re-point Annex " + at("north", "Annex") + " -> " + at("south", "Annex") + "\n"),
                              HasSubstr("remove Front_Desk__Colour_\n"), Not(HasSubstr("Office")),
                              Not(HasSubstr("Elsewhere"))));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex", "Elsewhere", "Front_Desk__Colour_", "Lab", "Office"));

  const Finished second = launchAs(User::Root, sync);
  ASSERT_EQ(second.exit.code, 0) << second.out << second.err;
  EXPECT_THAT(second.out, AllOf(HasSubstr("removed the queue Front_Desk__Colour_"), EndsWith("\nchanged\n")));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex", "Elsewhere", "Lab", "Office"));
  EXPECT_EQ(scheduler_->deviceURI("Annex"), at("south", "Annex"));
  EXPECT_EQ(scheduler_->deviceURI("Lab"), at("north", "Lab"));
  EXPECT_EQ(scheduler_->deviceURI("Office"), "socket://127.0.0.1:9100");
  EXPECT_EQ(scheduler_->deviceURI("Elsewhere"), elsewhere);

  const Finished third = launchAs(User::Root, sync);
  ASSERT_EQ(third.exit.code, 0) << third.out << third.err;
  EXPECT_THAT(third.out, EndsWith("\nunchanged\n"));

  std::vector<std::string> listing = {"--list", "--json", "--http", "127.0.0.1:" + std::to_string(server.port())};
  handOffFilesGone();
  const Finished listed = launchAs(User::Nobody, listing);
  ASSERT_EQ(listed.exit.code, 0) << listed.err;
  const nlohmann::json document = nlohmann::json::parse(listed.out);
  ASSERT_EQ(document["printers"].size(), 2u) << listed.out;
  EXPECT_EQ(document["printers"][1]["name"], "Annex");
  EXPECT_EQ(document["printers"][1]["queue"], "Annex");
  EXPECT_EQ(document["printers"][1]["state"], "installed");

  // The south server cannot be read: its queue stays, though the service
  // offers its printer no more.
  ASSERT_TRUE(server.setRoutes(serviceRoutes({{"json", {lab}}}, {{"status", 500}})));
  const Finished unreadable = launchAs(User::Root, sync);
  EXPECT_EQ(unreadable.exit.code, 0) << unreadable.out << unreadable.err;
  EXPECT_THAT(unreadable.out, EndsWith("\nunchanged\n"));
  EXPECT_EQ(scheduler_->deviceURI("Annex"), at("south", "Annex"));

  // A service that offers nothing retires nothing.
  ASSERT_TRUE(server.setRoutes(serviceRoutes({{"json", nlohmann::json::array()}}, {{"json", nlohmann::json::array()}})));
  const Finished empty = launchAs(User::Root, sync);
  EXPECT_EQ(empty.exit.code, 1) << empty.out << empty.err;
  EXPECT_THAT(empty.err, HasSubstr("vantrosa-print-setup: The print service offers no printers: ask its administrator "
                                   "which printers it should offer.\nvantrosa-print-setup: nothing was changed\n"));
  EXPECT_THAT(empty.out, AllOf(Not(HasSubstr("changed\n")), Not(HasSubstr("unchanged\n"))));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex", "Elsewhere", "Lab", "Office"));
}

// The README's Ansible task, run by a real ansible-playbook against this
// host (connection: local, become through su, as root is already root here)
// with the launcher as cmake --install lays it out: the task's first run
// installs and reports changed, the same run again unchanged, and a printer
// that cannot be installed fails the task with the launcher's message. The
// task is taken from the README as written, only pointed at this test's
// print server.
class Ansible : public Unattended {
 protected:
  // The YAML of the README's first Ansible task that holds `text`.
  static std::string readmeTask(const std::string& text) {
    const std::string readme = readFile(VANTROSA_SOURCE_DIR "/README.md");
    const std::string open = "```yaml\n";
    for (std::size_t start = readme.find(open); start != std::string::npos; start = readme.find(open, start + 1)) {
      const std::size_t end = readme.find("```", start + open.size());
      const std::string task = readme.substr(start + open.size(), end - start - open.size());
      if (task.find(text) != std::string::npos) return task;
    }
    return "";
  }

  // `task` with `from` replaced by `to`, which must occur once.
  static std::string replaced(std::string task, const std::string& from, const std::string& to) {
    const std::size_t at = task.find(from);
    EXPECT_NE(at, std::string::npos) << "the README's Ansible task has no " << from << ":\n" << task;
    EXPECT_EQ(task.find(from, at + 1), std::string::npos) << from << " is in the README's task twice";
    if (at != std::string::npos) task.replace(at, from.size(), to);
    return task;
  }

  Finished playbook(const std::string& task) {
    std::string play = "- hosts: localhost\n  connection: local\n  gather_facts: false\n  tasks:\n";
    std::size_t at = 0;
    while (at < task.size()) {
      const std::size_t end = task.find('\n', at);
      play += "    " + task.substr(at, end - at) + "\n";
      at = end == std::string::npos ? task.size() : end + 1;
    }
    const fs::path file = top() / "playbook.yml";
    writeFile(file, play);
    return run({"ansible-playbook", "-i", "localhost,", "-e", "ansible_become_method=su", file.string()},
               {{"PATH", (top() / "installed/bin").string() + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
                {"ANSIBLE_HOME", (top() / "ansible").string()},
                {"ANSIBLE_LOCAL_TEMP", (top() / "ansible/tmp").string()},
                {"ANSIBLE_NOCOLOR", "1"},
                {"ANSIBLE_LOCALHOST_WARNING", "false"},
                {"XDG_STATE_HOME", (top() / "state").string()}});
  }

  Finished run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra = {}) {
    std::vector<std::string> env;
    for (const std::string& entry : process::currentEnvironment()) {
      const std::string name = entry.substr(0, entry.find('='));
      if (!extra.contains(name) && name != "DISPLAY" && name != "CUPS_SERVER") env.push_back(entry);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    process::Command command{.argv = argv, .env = env};
    command.timeout = std::chrono::seconds(300);
    return testsupport::runCaptured(command);
  }
};

TEST_F(Ansible, TheReadmesTaskInstallsOnceThenReportsUnchangedAndFailsWithTheLaunchersMessage) {
  const Finished installed =
      run({VANTROSA_CMAKE_COMMAND, "--install", VANTROSA_BINARY_DIR, "--prefix", (top() / "installed").string()});
  ASSERT_TRUE(installed.exit.success()) << installed.out;

  // A second server lists "Broken" but answers no IPP for it.
  auto unreachable = testsupport::PrintServer::start(
      {{"/printers", {{"json", {{{"name", "Broken"}, {"description", "Nowhere"}, {"authMode", "user"}}}}}}});
  ASSERT_TRUE(unreachable) << unreachable.error().message();
  const testsupport::PrintServer server = startServer(offeredPrinters, {unreachable->origin()});
  const std::string task = readmeTask("--printer");
  ASSERT_THAT(task, HasSubstr("changed_when:"));
  const std::string here = replaced(task, "printsrv.example_9164", "--http, " + hostPort(server));

  const Finished first = playbook(here);
  ASSERT_EQ(first.exit.code, 0) << first.out;
  EXPECT_THAT(first.out, AllOf(HasSubstr("changed: [localhost]"), HasSubstr("ok=1    changed=1")));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Front_Desk__Colour_", "Lab"));

  const Finished again = playbook(here);
  ASSERT_EQ(again.exit.code, 0) << again.out;
  EXPECT_THAT(again.out, AllOf(HasSubstr("ok: [localhost]"), HasSubstr("ok=1    changed=0")));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Front_Desk__Colour_", "Lab"));

  const Finished broken = playbook(replaced(here, ", Lab,", ", Broken,"));
  EXPECT_NE(broken.exit.code, 0) << broken.out;
  EXPECT_THAT(broken.out, AllOf(HasSubstr("fatal: [localhost]: FAILED!"), HasSubstr("failed=1"),
                                HasSubstr("vantrosa-print-setup: no queue for printer \\\"Broken\\\""),
                                HasSubstr("1 of 2 chosen printers could not be installed")));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Front_Desk__Colour_", "Lab"));
}

// The README's task that has every desktop follow the print service: the
// first run installs what the service offers; after the service retires one
// printer and moves another to its other server, the next run is changed
// (the retired queue gone, the moved one re-pointed, the machine's own queue
// and another service's untouched); the run after that is ok.
TEST_F(Ansible, TheReadmesSyncTaskFollowsTheServiceAndThenReportsOk) {
  const Finished installed =
      run({VANTROSA_CMAKE_COMMAND, "--install", VANTROSA_BINARY_DIR, "--prefix", (top() / "installed").string()});
  ASSERT_TRUE(installed.exit.success()) << installed.out;
  const testsupport::PrintServer server = startServer(offeredPrinters);
  ASSERT_TRUE(server.setRoutes(serviceRoutes({{"json", {lab, annex}}}, {{"json", {frontDesk}}})));
  const std::string task = readmeTask("--sync");
  ASSERT_THAT(task, HasSubstr("changed_when:"));
  const std::string here = replaced(task, "printsrv.example_9164", "--http, " + hostPort(server));

  const Finished first = playbook(here);
  ASSERT_EQ(first.exit.code, 0) << first.out;
  EXPECT_THAT(first.out, HasSubstr("ok=1    changed=1"));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex", "Front_Desk__Colour_", "Lab"));
  addQueue("Office", "socket://127.0.0.1:9100");
  const std::string elsewhere = "ipp://127.0.0.1:1/printers/Elsewhere?auth=true";
  addQueue("Elsewhere", elsewhere);

  ASSERT_TRUE(server.setRoutes(serviceRoutes({{"json", {lab}}}, {{"json", {annex}}})));
  const Finished followed = playbook(here);
  ASSERT_EQ(followed.exit.code, 0) << followed.out;
  EXPECT_THAT(followed.out, HasSubstr("ok=1    changed=1"));
  EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Annex", "Elsewhere", "Lab", "Office"));
  EXPECT_EQ(scheduler_->deviceURI("Annex"),
            "ipp://127.0.0.1:" + std::to_string(server.port()) + "/south/printers/Annex?auth=true");
  EXPECT_EQ(scheduler_->deviceURI("Office"), "socket://127.0.0.1:9100");
  EXPECT_EQ(scheduler_->deviceURI("Elsewhere"), elsewhere);

  const Finished again = playbook(here);
  ASSERT_EQ(again.exit.code, 0) << again.out;
  EXPECT_THAT(again.out, HasSubstr("ok=1    changed=0"));
}

// The command line as another user without rights.
class CommandLine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_.start({.installLayout = true}); }
  static void TearDownTestSuite() { site_.stop(); }

  void SetUp() override {
    ASSERT_EQ(site_.problem(), "");
    for (const std::string& path : {namesPath, printersPath, selectionPath, doneFlagPath}) fs::remove(path);
    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir_.emplace(std::move(*made));
    installLayout(site_->prefix(), dir_->path());
  }
  // In the C locale unless `extra` says otherwise: the tests that read the
  // launcher's words read the English ones, whatever the machine's language.
  Finished run(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {},
               User user = User::Nobody) {
    std::map<std::string, std::string> variables{{"LC_ALL", "C"}};
    for (const auto& [name, value] : extra) variables[name] = value;
    return launch(dir_->path(), user, args, variables);
  }
  static inline testsupport::SharedSite site_;
  std::optional<testsupport::TempDir> dir_;
};

TEST_F(CommandLine, HelpAndVersionGoToStandardOutput) {
  const Finished help = run({"--help"});
  EXPECT_EQ(help.exit.code, 0);
  EXPECT_THAT(help.out, AllOf(StartsWith("usage: vantrosa-print-setup [--http] [host_port]\n"), HasSubstr("--list"),
                              HasSubstr("--printer NAME"), HasSubstr("--remove NAME"), HasSubstr("--remove-all"),
                              HasSubstr("is \"changed\" when"), HasSubstr("Exit status")));
  EXPECT_THAT(help.err, IsEmpty());

  const Finished version = run({"--version"});
  EXPECT_EQ(version.exit.code, 0);
  EXPECT_EQ(version.out, "vantrosa-print-setup " VANTROSA_PACKAGE_VERSION "\n");
  EXPECT_THAT(version.err, IsEmpty());
}

TEST_F(CommandLine, BadUsageEndsWithStatus64AndTheUsageOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--list", "--all"}, "--all does not go with --list"},
      {{"--all", "--printer", "Lab"}, "--printer does not go with --all"},
      {{"--printer", "Lab", "--all"}, "--all does not go with --printer"},
      {{"--printer", "Lab", "--list"}, "--list does not go with --printer"},
      {{"--printer"}, "--printer needs a printer's name"},
      {{"--all", "--bogus"}, "unknown option --bogus"},
      {{"--list", "one_1", "two_2"}, "one host_port at most"},
      {{"--remove"}, "--remove needs a printer's name"},
      {{"--remove", "Lab", "--printer", "Lab"}, "--printer does not go with --remove"},
      {{"--remove-all", "--remove", "Lab"}, "--remove does not go with --remove-all"},
      {{"--all", "--remove-all"}, "--remove-all does not go with --all"},
      {{"--remove", "Lab", "printsrv_9164"}, "--remove asks no print server: it takes no --http or host_port"},
      {{"--http", "--remove-all"}, "--remove-all asks no print server"},
      {{"one_1", "two_2"}, "one host_port at most"},
      {{"--all", "--replace"}, "--replace needs a queue's name"},
      {{"--replace", "Lab"}, "--replace goes with --all or --printer"},
      {{"--remove-all", "--replace", "Lab"}, "--replace goes with --all or --printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Finished finished = run(c.args);
    EXPECT_EQ(finished.exit.code, 64);
    EXPECT_THAT(finished.err, AllOf(HasSubstr(c.says), HasSubstr("usage: vantrosa-print-setup")));
    EXPECT_THAT(finished.out, IsEmpty());
    EXPECT_FALSE(fs::exists(dir_->path() + "/state/vantrosa-print-setup")) << "the run went on";
  }
}

// Five printers, each taking a second for every IPP question, chosen in the
// window by a user without CUPS rights: the install's progress window, fed
// from install-as-root through pkexec, steps through them in order, and each
// gets its queue.
TEST_F(Unattended, TheInstallWindowStepsThroughEachPrinterInTurnThroughPkexec) {
  nlohmann::json printers = nlohmann::json::array();
  std::string chosen;
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "Floor " + std::to_string(i);
    printers.push_back({{"name", name}, {"description", "Wing " + std::to_string(i)}, {"authMode", "standalone-none"}});
    chosen += name + " [Wing " + std::to_string(i) + "]\n";
  }
  auto server = testsupport::PrintServer::startForwardingIPP(
      {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}}, {"/printers", {{"json", printers}}}},
      site_->printer()->uri(), nullptr, {.ippDelaySeconds = 1});
  ASSERT_TRUE(server) << server.error().message();
  // The picker chooses all five; zenity, as a progress window, keeps what it
  // is fed until its input ends; pkexec runs the root side as root.
  const fs::path programs = top() / "prefix/libexec/vantrosa";
  writeFile(programs / "queue_picker",
            "#!/bin/sh\nprintf '" + textfmt::replaceAll(chosen, "\n", "\\n") + "' >" + selectionPath + "\n: >" +
                doneFlagPath + "\n",
            everyone);
  const std::string progress = (top() / "records/progress").string();
  writeFile(top() / "bin/zenity",
            "#!/bin/sh\n[ \"$1\" = --progress ] && exec cat >>'" + progress + "'\nexit 0\n", everyone);
  fs::remove(top() / "bin/pkexec");
  fs::copy_file(VANTROSA_BINARY_DIR "/tests/pkexec_standin", top() / "bin/pkexec");
  ASSERT_EQ(chmod((top() / "bin/pkexec").c_str(), 04755), 0);
  fs::permissions(top() / "bin", fs::perms::all);

  const Finished run = launchAs(User::Nobody, {"--http", hostPort(*server)}, {{"DISPLAY", ":99"}});
  EXPECT_EQ(run.exit.code, 0) << run.out << run.err;
  const std::string fed = readFile(progress);
  std::size_t at = fed.find("# Asking 127.0.0.1_" + std::to_string(server->port()) + " for its printers");
  EXPECT_NE(at, std::string::npos) << fed;
  for (int i = 1; i <= 5; ++i) {
    const std::string step = "# Installing Floor " + std::to_string(i) + " (" + std::to_string(i) + " of 5)\n" +
                             std::to_string((i - 1) * 20) + "\n";
    const std::size_t next = fed.find(step, at);
    EXPECT_NE(next, std::string::npos) << step << " not after the steps before it in:\n" << fed;
    if (next != std::string::npos) at = next;
  }
  EXPECT_EQ(scheduler_->queues().size(), 5u);
}

// What a fleet run says when it stops for a failure people meet: one plain
// sentence on standard error, never the system's words; those go to
// launcher.log in the working folder, or, for the modes that have none
// (--remove, --remove-all), on a line of their own after the sentence. A run
// that stops before it touches a queue prints neither "changed" nor
// "unchanged".
class PlainFailures : public CommandLine {};

TEST_F(PlainFailures, EveryModeSaysAStoppedSchedulerOrAFailedFetchInPlainWords) {
  const nlohmann::json lab = {{"name", "Lab"}, {"description", "Basement"}, {"authMode", "user"}};
  auto server = testsupport::PrintServer::start(
      {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}}, {"/printers", {{"json", {lab}}}}});
  ASSERT_TRUE(server) << server.error().message();
  auto empty = testsupport::PrintServer::start(
      {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}}, {"/printers", {{"json", nlohmann::json::array()}}}});
  ASSERT_TRUE(empty) << empty.error().message();
  auto failing = testsupport::PrintServer::start({{"/servers", {{"status", 500}}}});
  ASSERT_TRUE(failing) << failing.error().message();
  const std::string at = hostPort(*server);
  const std::string notRunning =
      "The printing service of this computer (CUPS) is not running: start it (as root: systemctl start cups) or ask "
      "your administrator, then try again.";
  // Nothing listens at port 9: the CUPS library's words are the system's.
  const std::map<std::string, std::string> schedulerStopped{{"CUPS_SERVER", "127.0.0.1:9"}};
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string sentence;
    std::string details;  // the technical words kept
    bool workingFolder;   // whether they are in launcher.log, else on standard error
  };
  const Case cases[] = {
      {{"--list", "--json", "--http", at}, schedulerStopped, notRunning, "cannot list the print queues: ", true},
      {{"--all", "--http", at}, schedulerStopped, notRunning, "cannot list the print queues: ", true},
      {{"--printer", "Lab", "--http", at}, schedulerStopped, notRunning, "cannot list the print queues: ", true},
      {{"--sync", "--http", at}, schedulerStopped, notRunning, "cannot list the print queues: ", true},
      {{"--all", "--dry-run", "--http", at}, schedulerStopped, notRunning, "cannot list the print queues: ", true},
      {{"--remove", "Lab"}, schedulerStopped, notRunning, "cannot list the print queues: ", false},
      {{"--remove-all"}, schedulerStopped, notRunning, "cannot list the print queues: ", false},
      {{"--all", "127.0.0.1_9"}, {},
       "The print server 127.0.0.1:9 did not accept the connection: check its address and port, and that the print "
       "service is running there.",
       "Couldn't connect to server", true},
      {{"--sync", "nosuchhost.invalid_9164"}, {},
       "The print server nosuchhost.invalid:9164 could not be found: check its address and this computer's network "
       "connection.",
       "Could not resolve host: nosuchhost.invalid", true},
      {{"--list", "--http", hostPort(*failing)}, {},
       "The print server 127.0.0.1:" + std::to_string(failing->port()) +
           " answered with an error (HTTP 500): try again later, or tell the print service's administrator.",
       "responded with status code 500", true},
      {{"--all", "--http", hostPort(*empty)}, {},
       "The print service offers no printers: ask its administrator which printers it should offer.", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fs::remove_all(dir_->path() + "/state/vantrosa-print-setup");
    for (const std::string& path : {namesPath, printersPath, selectionPath}) fs::remove(path);
    const Finished run = launch(dir_->path(), User::NobodyInLpadmin, c.args, c.env);
    EXPECT_EQ(run.exit.code, 1) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("vantrosa-print-setup: " + c.sentence + "\n"));
    EXPECT_THAT(run.out, AllOf(Not(HasSubstr("changed\n")), Not(HasSubstr("unchanged\n"))));
    const std::string detailsLine = "vantrosa-print-setup: details: ";
    for (const std::string& line : testfiles::lines(run.err)) {
      if (line.starts_with(detailsLine)) continue;
      EXPECT_EQ(testsupport::errnoWordIn(line), std::nullopt) << line;
    }
    if (c.workingFolder) {
      std::vector<fs::path> folders;
      for (const auto& entry : fs::directory_iterator(dir_->path() + "/state/vantrosa-print-setup")) {
        folders.push_back(entry.path());
      }
      ASSERT_EQ(folders.size(), 1u);
      EXPECT_THAT(readFile(folders.front() / "launcher.log"), HasSubstr(c.details));
      EXPECT_THAT(run.err, Not(HasSubstr(detailsLine)));
    } else {
      EXPECT_THAT(run.err, HasSubstr(c.sentence + "\n" + detailsLine + c.details));
    }
  }
}

// The installed launcher finds the installed catalogs, for a user and for
// root, who keeps the caller's language.
TEST_F(CommandLine, TheInstalledLauncherSpeaksTheUsersLanguage) {
  const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  ASSERT_NE(german, nullptr) << "the locale de_DE.UTF-8 is not generated (scripts/bootstrap generates it)";
  freelocale(german);
  const std::map<std::string, std::string> inGerman{{"LC_ALL", "de_DE.UTF-8"}, {"LANGUAGE", ""}};
  for (const User user : {User::Nobody, User::Root}) {
    SCOPED_TRACE(user == User::Root ? "root" : "nobody");
    const Finished wrong = run({"--list", "--all"}, inGerman, user);
    EXPECT_EQ(wrong.exit.code, 64);
    EXPECT_THAT(wrong.err, StartsWith("vantrosa-print-setup: --all passt nicht zu --list\n"
                                      "Aufruf: vantrosa-print-setup [--http] [host_port]\n"));
    const Finished help = run({"--help"}, inGerman, user);
    EXPECT_EQ(help.exit.code, 0);
    EXPECT_THAT(help.out, AllOf(StartsWith("Aufruf: vantrosa-print-setup"), HasSubstr("\nBeendigungsstatus: 0 ")));
  }
}

// The window's flow takes --http too.
TEST_F(CommandLine, HttpReachesTheFetchRunWithAWindow) {
  auto server = testsupport::PrintServer::start(
      {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
       {"/printers", {{"json", {{{"name", "Lab"}, {"description", "Basement"}, {"authMode", "user"}}}}}}});
  ASSERT_TRUE(server) << server.error().message();
  const Finished finished = run({"--http", hostPort(*server)}, {{"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(finished.exit.code, 0) << finished.out << finished.err;
  EXPECT_THAT(finished.out, HasSubstr("no printers chosen"));
  EXPECT_EQ(readFile(namesPath), "Lab [Basement]\n");
}

}  // namespace
