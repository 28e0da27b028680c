// The launcher's own decisions, with the real client's fetch run against a
// stand-in print server: what it does with each way the picker ends, whose
// rights the install run gets (directly, or through install-as-root), which
// answers it accepts, what outcome it shows, what root is refused and keeps
// of its caller, and that it stops with a message and leaves no process
// behind. The picker, the install run and zenity are recording stand-ins
// (there is no user to click and no desktop here); the queues are a private
// cupsd's; pkexec is a stand-in installed set-user-ID root that grants every
// request. Runs under a private /tmp and /var/log; needs root to run the
// launcher as another user.

#include <grp.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rootside/root_side_test_support.hpp"
#include "support/handoff/paths.hpp"
#include "support/process/process.hpp"
#include "tests/support/errno_words.hpp"
#include "tests/support/files.hpp"
#include "tests/support/print_site.hpp"
#include "tests/support/run_captured.hpp"

namespace {

// The part of a zenity stand-in that plays a progress window: it records its
// arguments and what it is fed in progress.log, and stays open until its
// input ends.
std::string progressStandIn(const std::filesystem::path& records) {
  const std::string log = (records / "progress.log").string();
  return "if [ \"$1\" = --progress ]; then printf '%s\\n' \"$*\" >>'" + log + "'; exec cat >>'" + log + "'; fi\n";
}

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string namesPath = handoff::printerNamesPath;
const std::string printersPath = handoff::printerDataPath;
const std::string selectionPath = handoff::selectedPrinterNamesPath;
const std::string doneFlagPath = handoff::doneFlagPath;
const std::string installHeader = " -------------- Installing printers -------------- ";

using testfiles::everyone;
using testfiles::lines;
using testfiles::readFile;
using testfiles::writeFile;

// How the picker stand-in ends (PICKER_STANDIN in its environment).
//   ok      ticks the first printer and presses OK: selection, then flag
//   cancel  presses Cancel: removes the selection, writes the flag
//   quit    ends with status 3 and writes nothing (a crash, a closed display)
//   hang    records its process id and waits until it is stopped
//   late    records its process id, waits for PICKER_STANDIN_LOG.go, then
//           presses Cancel
//   links   first puts links to PICKER_STANDIN_TARGET in the place of every
//           file in its working folder, the launcher's, then does as ok
const std::string pickerStandIn = "#!/bin/sh\nnames='" + namesPath + "' selection='" + selectionPath +
                                  "' done='" + doneFlagPath + "'\n" + R"sh(echo started >>"$PICKER_STANDIN_LOG"
case "$PICKER_STANDIN" in
  ok) head -n 1 "$names" | tr -d '\n' >"$selection"
      : >"$done" ;;
  cancel) rm -f "$selection"; : >"$done" ;;
  quit) exit 3 ;;
  hang) echo $$ >"$PICKER_STANDIN_LOG.pid"; exec sleep 300 ;;
  links) for file in *; do ln -sf "$PICKER_STANDIN_TARGET" "$file"; done
         ln -sf "$PICKER_STANDIN_TARGET" installer.log
         head -n 1 "$names" | tr -d '\n' >"$selection"
         : >"$done" ;;
  late) echo $$ >"$PICKER_STANDIN_LOG.pid"
        while [ ! -e "$PICKER_STANDIN_LOG.go" ]; do sleep 0.1; done
        rm -f "$selection"; : >"$done" ;;
esac
)sh";

enum class User { Root, Nobody, NobodyInLpadmin };

using testsupport::Finished;

// Another local user, who plants files (an id with no name).
constexpr uid_t otherUser = 4242;

std::string varLogProblem;

class Launcher : public ::testing::Test {
 protected:
  // The launcher and install-as-root ask the system's scheduler for its
  // queues: it is the suite's own.
  static void SetUpTestSuite() { varLogProblem = rootside::SystemScheduler::start(); }
  static void TearDownTestSuite() { rootside::SystemScheduler::stop(); }

  void SetUp() override {
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr)
        << "this test writes the fixed /tmp hand-off paths: run it through scripts/with-private-tmp (ctest does)";
    ASSERT_EQ(varLogProblem, "");
    scheduler().removeAllQueues();
    fs::remove_all(rootside::logRoot);
    // Root's files from the test before would be in another user's way.
    for (const std::string& path : {namesPath, printersPath, selectionPath, doneFlagPath}) fs::remove(path);
    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir_.emplace(std::move(*made));
    const fs::path top = dir_->path();

    // An installation as cmake --install lays it out, with the picker and
    // the install run replaced by stand-ins; the other user must reach all
    // of it.
    programs_ = top / "prefix/libexec/vantrosa";
    fs::create_directories(programs_);
    fs::create_directories(top / "prefix/bin");
    fs::create_directories(top / "real");
    fs::copy_file(VANTROSA_BINARY_DIR "/launcher/vantrosa-print-setup", top / "prefix/bin/vantrosa-print-setup");
    fs::copy_file(VANTROSA_BINARY_DIR "/bin/print-setup-client", top / "real/print-setup-client");
    writeFile(programs_ / "print-setup-client",
              rootside::recordingClient(top / "real/print-setup-client", top / "records"), everyone);
    for (const char* helper : {"install-as-root"}) {
      fs::copy_file(fs::path(VANTROSA_BINARY_DIR "/bin") / helper, programs_ / helper);
    }
    writeFile(programs_ / "queue_picker", pickerStandIn, everyone);

    standIns_ = top / "bin";
    fs::create_directory(standIns_);
    // zenity: records each dialog's arguments, a progress window's (and
    // what it is fed until it is closed) apart.
    writeFile(standIns_ / "zenity", "#!/bin/sh\n" + progressStandIn(top / "records") + "printf '%s\\n' \"$*\" >>'" +
                                        (top / "records/zenity.log").string() + "'\n",
              everyone);
    // pkexec: records its environment beside itself and runs the program as root.
    fs::copy_file(VANTROSA_BINARY_DIR "/tests/pkexec_standin", standIns_ / "pkexec");

    caFile_ = rootside::SystemScheduler::site().certificates()->caFile;
    auto server = rootside::SystemScheduler::site().startServer(
        {
            {"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
            {"/printers",
             {{"json",
               {
                   {{"name", "Lab"}, {"description", "Basement"}, {"authMode", "standalone-none"}},
                   {{"name", "Annex"}, {"description", "Building B"}, {"authMode", "standalone-none"}},
               }}}},
        },
        /*https=*/true);
    ASSERT_TRUE(server) << server.error().message();
    server_.emplace(std::move(*server));

    // The other user writes its working folders and the stand-ins' records.
    for (const char* writable : {"state", "records", "config"}) {
      fs::create_directory(top / writable);
      fs::permissions(top / writable, fs::perms::all);
    }
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (entry.is_directory() && entry.path() != top / "state" && entry.path() != top / "records" &&
          entry.path() != top / "config") {
        fs::permissions(entry.path(), everyone);
      }
    }
    fs::permissions(top, everyone);
    fs::permissions(programs_ / "install-as-root", everyone);
    ASSERT_EQ(chmod((standIns_ / "pkexec").c_str(), 04755), 0);
  }

  std::string hostPort() const { return "127.0.0.1_" + std::to_string(server_->port()); }

  // Runs the launcher as `user` with the picker ending as `picker` says,
  // through `wrapper` when one is given (the launcher's path and `args` are
  // then its arguments). CUPS_SERVER names the private cupsd, whose queues
  // only the test makes; `extra` adds to the environment and wins.
  Finished launch(User user, const std::string& picker, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& extra = {},
                  const std::vector<std::string>& wrapper = {}) {
    const fs::path top = dir_->path();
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
    argv.insert(argv.end(), wrapper.begin(), wrapper.end());
    argv.push_back((top / "prefix/bin/vantrosa-print-setup").string());
    argv.insert(argv.end(), args.begin(), args.end());

    // This process's environment without the session that the launcher
    // hands over, which each test sets itself.
    std::vector<std::string> env;
    for (const std::string& entry : process::currentEnvironment()) {
      const std::string name = entry.substr(0, entry.find('='));
      static const std::set<std::string> session{"DISPLAY",     "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                                 "DBUS_SESSION_BUS_ADDRESS", "LANG", "LANGUAGE", "LC_ALL",
                                                 "LC_MESSAGES", "TMPDIR"};
      if (!session.contains(name)) env.push_back(entry);
    }
    std::map<std::string, std::string> overrides{
        {"PATH", standIns_.string() + ":/usr/local/bin:/usr/bin:/bin"},
        {"DISPLAY", ":99"},
        {"XDG_STATE_HOME", (top / "state").string()},
        {"XDG_CONFIG_HOME", (top / "config").string()},
        {"SSL_CERT_FILE", caFile_},
        {"CUPS_SERVER", scheduler().server()},
        {"PICKER_STANDIN", picker},
        {"PICKER_STANDIN_LOG", (top / "records/picker.log").string()},
    };
    for (const auto& [name, value] : extra) overrides[name] = value;
    for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);

    process::Command command{.argv = argv, .env = env};
    command.timeout = std::chrono::seconds(60);
    return testsupport::runCaptured(command);
  }

  // The one working folder that the run made.
  fs::path workingFolder() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(dir_->path() + "/state/vantrosa-print-setup")) {
      folders.push_back(entry.path());
    }
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? fs::path() : folders.front();
  }

  std::string installerLog() const { return readFile(workingFolder() / "installer.log"); }
  // What a stand-in recorded.
  std::string record(const std::string& name) const { return readFile(fs::path(dir_->path()) / "records" / name); }
  // The environment the launcher gave pkexec, "" when pkexec never ran.
  std::string pkexecEnvironment() const { return readFile(standIns_.string() + "/pkexec.environment"); }
  // The install run's folder under /var/log, when it ran as root.
  static fs::path rootRunFolder() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(rootside::logRoot)) folders.push_back(entry.path());
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? fs::path() : folders.front();
  }
  static const cupstest::Scheduler& scheduler() { return rootside::SystemScheduler::scheduler(); }

  // A queue as the install run would make it, at the device URI it would
  // give it, so that install-as-root takes it for its own earlier run's.
  void makeQueue(const std::string& queue) const {
    const std::string uri = "ipps://127.0.0.1:" + std::to_string(server_->port()) + "/printers/" + queue + "?auth=true";
    auto added = process::run({.argv = {"lpadmin", "-h", scheduler().server(), "-p", queue, "-v", uri, "-E"},
                               .err = process::Discard{}});
    ASSERT_TRUE(added.has_value() && added->success()) << "lpadmin -p " << queue;
  }

  std::optional<testsupport::TempDir> dir_;
  std::optional<testsupport::PrintServer> server_;
  fs::path programs_;
  fs::path standIns_;
  std::string caFile_;
};


TEST_F(Launcher, CancelEndsWithoutInstalling) {
  const Finished run = launch(User::Nobody, "cancel", {hostPort()});
  EXPECT_TRUE(run.exit.success()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("no printers chosen; nothing was installed"));
  EXPECT_THAT(installerLog(), HasSubstr("Written printer names"));
  EXPECT_THAT(installerLog(), Not(HasSubstr(installHeader)));
  EXPECT_THAT(record("zenity.log"), IsEmpty());
}

TEST_F(Launcher, PickerThatEndsWithoutAnAnswerStopsTheRunEvenWithAnEarlierRunsFiles) {
  // A selection and a flag left from an earlier run must not count as this
  // run's answer.
  for (const std::string& path : {selectionPath, doneFlagPath}) {
    writeFile(path, "Lab [Basement]");
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  const Finished run = launch(User::Nobody, "quit", {hostPort()});
  EXPECT_EQ(run.exit.code, 1) << run.out;
  const std::string message = "the printer list closed without an answer (exit status 3)";
  EXPECT_THAT(run.out, HasSubstr(message));
  EXPECT_THAT(record("zenity.log"), HasSubstr("--error --no-markup --title=Vantrosa Print Setup --text=" + message));
  EXPECT_THAT(installerLog(), Not(HasSubstr(installHeader)));
  EXPECT_FALSE(fs::exists(selectionPath));
}

// Each failure of the fetch run that people meet, from the real client
// against a real server (or none), is said in one plain sentence, on
// standard error and in the dialog, without the system's words; those are in
// launcher.log, and the fetch run's own in installer.log.
TEST_F(Launcher, AFailedFetchIsSaidInPlainWordsAndStopsBeforeThePicker) {
  auto untrustedCertificates = testsupport::makeTestCertificates(dir_->path() + "/untrusted");
  ASSERT_TRUE(untrustedCertificates) << untrustedCertificates.error().message();
  const nlohmann::json servers = {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}}};
  struct Case {
    std::string what;
    std::optional<nlohmann::json> routes;  // a server's, over plain HTTP; nothing for none
    bool untrusted = false;                 // over HTTPS with a CA the client does not trust
    std::string address;                    // when there is no server
    std::string sentence;                   // {} for the server's port
    std::string details;                    // in launcher.log
  };
  const Case cases[] = {
      {"a name that does not resolve", std::nullopt, false, "nosuchhost.invalid_9164",
       "The print server nosuchhost.invalid:9164 could not be found: check its address and this computer's network "
       "connection.",
       "Could not resolve host: nosuchhost.invalid"},
      {"nothing listening", std::nullopt, false, "127.0.0.1_9",
       "The print server 127.0.0.1:9 did not accept the connection: check its address and port, and that the print "
       "service is running there.",
       "Couldn't connect to server"},
      {"a certificate of an authority not trusted", servers, true, "",
       "The print server 127.0.0.1:{} could not prove who it is, as this computer does not trust its certificate: "
       "ask your administrator to have this computer trust the print service's certificate authority.",
       "SSL certificate problem: "},
      {"HTTP 500", nlohmann::json{{"/servers", {{"status", 500}}}}, false, "",
       "The print server 127.0.0.1:{} answered with an error (HTTP 500): try again later, or tell the print "
       "service's administrator.",
       "responded with status code 500"},
      {"HTTP 404", nlohmann::json{{"/printers", {{"json", nlohmann::json::array()}}}}, false, "",
       "The print server 127.0.0.1:{} answered with an error (HTTP 404): try again later, or tell the print "
       "service's administrator.",
       "responded with status code 404"},
      {"a server offering no printers", nlohmann::json{{"/servers", servers["/servers"]},
                                                       {"/printers", {{"json", nlohmann::json::array()}}}},
       false, "", "The print service offers no printers: ask its administrator which printers it should offer.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_->path() + "/state/vantrosa-print-setup");
    for (const char* name : {"zenity.log", "picker.log"}) fs::remove(dir_->path() + "/records/" + name);
    std::optional<testsupport::PrintServer> server;
    if (c.routes) {
      auto started = testsupport::PrintServer::start(*c.routes, c.untrusted ? &*untrustedCertificates : nullptr);
      ASSERT_TRUE(started) << started.error().message();
      server.emplace(std::move(*started));
    }
    std::vector<std::string> args;
    if (server && !c.untrusted) args.push_back("--http");
    args.push_back(server ? "127.0.0.1_" + std::to_string(server->port()) : c.address);
    std::string sentence = c.sentence;
    if (const std::size_t at = sentence.find("{}"); at != std::string::npos) {
      sentence.replace(at, 2, std::to_string(server->port()));
    }

    const Finished run = launch(User::Nobody, "ok", args);
    EXPECT_EQ(run.exit.code, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr("vantrosa-print-setup: " + sentence + "\n"));
    EXPECT_THAT(record("zenity.log"), HasSubstr("--error --no-markup --title=Vantrosa Print Setup --text=" + sentence));
    EXPECT_EQ(testsupport::errnoWordIn(run.out), std::nullopt) << run.out;
    EXPECT_EQ(testsupport::errnoWordIn(record("zenity.log")), std::nullopt) << record("zenity.log");
    EXPECT_THAT(readFile(workingFolder() / "launcher.log"), HasSubstr(c.details));
    EXPECT_FALSE(fs::exists(dir_->path() + "/records/picker.log")) << "the picker started";
  }
}

// The root side gets none of the user's session, and the user sees the
// outcome from the launcher: in the install run's words, with its dialog kind.
// The desktop speaks German, where programs' words for a file's type differ:
// the checks of the user's answer do not depend on them.
TEST_F(Launcher, WithoutCupsRightsTheRootSideGetsNoneOfTheSessionAndTheLauncherShowsTheOutcome) {
  const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  ASSERT_NE(german, nullptr) << "the locale de_DE.UTF-8 is not generated (scripts/bootstrap generates it)";
  freelocale(german);
  makeQueue("Annex");
  const Finished run = launch(User::Nobody, "ok", {hostPort()},
                              {{"XAUTHORITY", "/run/user/65534/xauth"},
                               {"XDG_RUNTIME_DIR", "/run/user/65534"},
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/65534/bus"},
                               {"LANG", "de_DE.UTF-8"},
                               {"LANGUAGE", "de"},
                               {"TMPDIR", "/tmp"}});
  EXPECT_TRUE(run.exit.success()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("administrator rights asked through pkexec"));
  // The session was there to hand over ...
  EXPECT_THAT(lines(pkexecEnvironment()),
              ::testing::IsSupersetOf(std::vector<std::string>{"DISPLAY=:99", "CUPS_SERVER=" + scheduler().server(),
                                                               "XAUTHORITY=/run/user/65534/xauth",
                                                               "LANG=de_DE.UTF-8"}));
  // ... and the install run got none of it, as root in a folder of root's.
  const fs::path work = rootRunFolder();
  EXPECT_THAT(lines(record("install-environment")),
              ::testing::UnorderedElementsAre("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                              "LANG=C.UTF-8", "TMPDIR=" + work.string(),
                                              ::testing::StartsWith("VANTROSA_INSTALL_PROGRESS_FD=")));
  EXPECT_EQ(record("install-uid"), "0\n");
  EXPECT_EQ(record("install-folder"), work.string() + "\n");
  EXPECT_EQ(readFile(selectionPath), "Annex [Building B]");
  EXPECT_THAT(run.out, HasSubstr("1 printer successfully installed."));
  EXPECT_THAT(run.out, HasSubstr("the log is " + work.string() + "/installer.log"));
  // The outcome names the queue made and offers a test page on it.
  EXPECT_EQ(record("zenity.log"),
            "--list --radiolist --title=Vantrosa Print Setup --text=1 printer is installed:\n    Annex\n\nTo check one, "
            "print a test page on it. --width=520 --height=420 --column= --column=Queue --print-column=2 "
            "--ok-label=Print a test page --cancel-label=Close TRUE Annex\n");
  // A pulsing window while the list was fetched, a stepping one during the install.
  EXPECT_THAT(record("progress.log"), ::testing::AllOf(HasSubstr("--progress --title=Vantrosa Print Setup --width=460"),
                                                       HasSubstr("--pulsate"), HasSubstr("--no-cancel")));
}

// The user's working folder is the user's: links there lead root nowhere,
// since root writes only in its own folder.
TEST_F(Launcher, LinksInTheUsersWorkingFolderAreNotFollowedByRoot) {
  const fs::path rootOnly = fs::path(dir_->path()) / "root-only";
  fs::create_directory(rootOnly);
  fs::permissions(rootOnly, fs::perms::owner_all);
  const fs::path target = rootOnly / "appended-by-root";
  makeQueue("Annex");
  const Finished run = launch(User::Nobody, "links", {hostPort()}, {{"PICKER_STANDIN_TARGET", target.string()}});
  EXPECT_TRUE(run.exit.success()) << run.out;
  EXPECT_TRUE(fs::is_symlink(workingFolder() / "installer.log"));
  EXPECT_EQ(record("install-folder"), rootRunFolder().string() + "\n");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(Launcher, NoQueueAfterTheRootSideRunShowsTheInstallRunsErrorDialog) {
  struct Case {
    std::string name;
    std::string status;  // the install run's
  };
  for (const Case& c : {Case{"the run succeeded", "0"}, Case{"the run failed", "1"}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(rootside::logRoot);
    fs::remove(dir_->path() + "/records/zenity.log");
    writeFile(dir_->path() + "/records/status", c.status, fs::perms::all);
    const Finished run = launch(User::Nobody, "ok", {hostPort()});
    EXPECT_EQ(run.exit.code, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr("not installed: Annex"));
    EXPECT_EQ(record("zenity.log"),
              "--error --no-markup --title=Vantrosa Print Setup --text=No printers could be installed.\nThis printer "
              "was not installed:\n    Annex: it could not be installed; the details are in the install run's log "
              "--window-icon=" + programs_.string() + "/notif-icon.png\n");
  }
}

// A scheduler that cannot be asked is said so, not taken for one without
// the queues; the library's words (the system's errno text) are in
// launcher.log only.
TEST_F(Launcher, AnUnreachableSchedulerStopsTheRunWithAPlainSentence) {
  const Finished run = launch(User::Nobody, "ok", {hostPort()}, {{"CUPS_SERVER", "127.0.0.1:9"}});
  EXPECT_EQ(run.exit.code, 1) << run.out;
  const std::string sentence =
      "The printing service of this computer (CUPS) is not running: start it (as root: systemctl start cups) or ask "
      "your administrator, then try again.";
  EXPECT_THAT(run.out, HasSubstr("vantrosa-print-setup: " + sentence + "\n"));
  EXPECT_THAT(record("zenity.log"), HasSubstr("--text=" + sentence));
  EXPECT_EQ(testsupport::errnoWordIn(run.out), std::nullopt) << run.out;
  EXPECT_EQ(testsupport::errnoWordIn(record("zenity.log")), std::nullopt) << record("zenity.log");
  EXPECT_THAT(readFile(workingFolder() / "launcher.log"), HasSubstr("cannot list the print queues: "));
  EXPECT_THAT(run.out, Not(HasSubstr("No printers could be installed.")));
}

// pkexec's statuses when it runs nothing: 126 for a dismissed prompt, 127
// for a refusal or no way to ask.
TEST_F(Launcher, RefusedAdministratorRightsStopTheRunWithAPlainSentence) {
  struct Case {
    std::string status;
    std::string sentence;
  };
  const Case cases[] = {
      {"126", "The administrator's password was not given, so no printers were installed: start again and enter it "
              "when asked."},
      {"127", "Administrator rights were refused or could not be asked for, so no printers were installed: ask your "
              "administrator to install them."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    fs::remove_all(dir_->path() + "/state/vantrosa-print-setup");
    fs::remove(dir_->path() + "/records/zenity.log");
    const Finished run = launch(User::Nobody, "ok", {hostPort()}, {{"PKEXEC_STANDIN_STATUS", c.status}});
    EXPECT_EQ(run.exit.code, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr("vantrosa-print-setup: " + c.sentence + "\n"));
    EXPECT_THAT(record("zenity.log"), HasSubstr("--text=" + c.sentence));
    EXPECT_EQ(testsupport::errnoWordIn(run.out), std::nullopt) << run.out;
    EXPECT_TRUE(record("install-uid").empty());
  }
}

// Root never shows the printer list: a window or dialog program as root
// would load modules that the user's display settings name. It says whom to
// start it as and starts nothing: no fetch run, no picker, no dialog.
TEST_F(Launcher, RootIsRefusedTheWindowAndStartsNothing) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> session;
  };
  const Case cases[] = {
      {"X display", {{"DISPLAY", ":99"}, {"XAUTHORITY", "/run/user/65534/xauth"}}},
      {"Wayland display", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-0"}}},
      {"no display", {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished run = launch(User::Root, "ok", {hostPort()}, c.session);
    EXPECT_EQ(run.exit.code, 1) << run.out;
    EXPECT_EQ(run.out,
              "vantrosa-print-setup: the printer list is not shown to root; start vantrosa-print-setup as the desktop "
              "user, who is asked for the administrator's password when needed, or install as root with --all or "
              "--printer\n");
    EXPECT_FALSE(fs::exists(dir_->path() + "/records/zenity.log"));
    EXPECT_FALSE(fs::exists(dir_->path() + "/records/picker.log"));
    EXPECT_FALSE(fs::exists(dir_->path() + "/records/fetch-environment"));
    EXPECT_FALSE(fs::exists(namesPath));
    EXPECT_TRUE(fs::is_empty(dir_->path() + "/state"));
  }
}

// Root without a window (sudo -E, a fleet tool with a user's variables)
// keeps nothing of its caller's session, not even a shell function in place
// of a command, nor a certificate authority or proxy of the caller's, and
// works in a new folder of its own: a link that the user
// planted in their state folder leads nowhere.
TEST_F(Launcher, RootWithoutAWindowKeepsNothingOfTheCallersSessionOrFolders) {
  const fs::path rootOnly = fs::path(dir_->path()) / "root-only";
  fs::create_directory(rootOnly);
  fs::permissions(rootOnly, fs::perms::owner_all);
  const fs::path planted = fs::path(dir_->path()) / "state/vantrosa-print-setup";
  fs::create_symlink(rootOnly, planted);
  ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);

  // Root's fetch trusts the system's certificate authorities only, whatever
  // its caller's SSL_CERT_FILE: the test's CA becomes the system's store (the
  // bundle Debian's libcurl reads) inside the test's own mount namespace.
  const auto store = testsupport::SystemTrustStore::replaceWith(caFile_);
  ASSERT_TRUE(store) << store.error().message();
  const Finished run = launch(User::Root, "ok", {"--list", hostPort()},
                              {{"WAYLAND_DISPLAY", "wayland-0"},
                               {"XAUTHORITY", "/run/user/65534/xauth"},
                               {"XDG_RUNTIME_DIR", "/run/user/65534"},
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/65534/bus"},
                               {"HOME", dir_->path() + "/state"},
                               {"TMPDIR", dir_->path() + "/state"},
                               {"LANG", "de_DE.UTF-8"},
                               {"https_proxy", "http://127.0.0.1:9"},
                               {"SSL_CERT_DIR", dir_->path() + "/state"},
                               {"BASH_FUNC_mktemp%%", "() { echo \"" + rootOnly.string() + "/by-a-function\"; }"}});
  ASSERT_TRUE(run.exit.success()) << run.out;
  EXPECT_EQ(run.out, "Annex [Building B]\nLab [Basement]\n");
  const std::vector<std::string> fetchEnvironment = lines(record("fetch-environment"));
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                           "CUPS_SERVER", "HOME", "XDG_STATE_HOME", "TMPDIR", "PICKER_STANDIN", "SSL_CERT_FILE",
                           "SSL_CERT_DIR", "https_proxy"}) {
    EXPECT_THAT(fetchEnvironment, Not(::testing::Contains(::testing::StartsWith(std::string(name) + "="))));
  }
  EXPECT_THAT(fetchEnvironment, ::testing::Contains("LANG=de_DE.UTF-8"));
  EXPECT_THAT(fetchEnvironment, ::testing::Contains("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
  EXPECT_TRUE(fs::is_empty(rootOnly));
  EXPECT_TRUE(fs::is_symlink(planted));
  const fs::path work = rootRunFolder();
  EXPECT_THAT(work.filename().string(), HasSubstr("-launcher."));
  struct stat info {};
  ASSERT_EQ(lstat(work.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_THAT(readFile(work / "installer.log"), HasSubstr("Written printer names"));
  EXPECT_FALSE(fs::exists(dir_->path() + "/records/zenity.log"));
}

// Members of a CUPS admin group run the install run as themselves, in their
// own working folder, with their session: it has no rights they lack.
TEST_F(Launcher, AMemberOfLpadminInstallsDirectly) {
  const Finished run = launch(User::NobodyInLpadmin, "ok", {hostPort()});
  EXPECT_EQ(pkexecEnvironment(), "") << run.out;
  EXPECT_THAT(run.out, Not(HasSubstr("pkexec")));
  EXPECT_EQ(record("install-uid"), "65534\n");
  EXPECT_EQ(record("install-folder"), workingFolder().string() + "\n");
}

// Another user plants an answer while the picker is open: a done flag and a
// selection, or a selection that the picker's Cancel cannot remove. Nothing
// is installed, and the message names the file and its owner.
TEST_F(Launcher, AnAnswerOfAnotherUserInstallsNothing) {
  struct Case {
    std::string picker;
    std::vector<std::string> planted;
    std::string message;
  };
  const Case cases[] = {
      {"hang", {selectionPath, doneFlagPath},
       doneFlagPath + " belongs to uid 4242, not to nobody (uid 65534): another user answered in your place; "
                      "nothing was installed"},
      {"late", {selectionPath},
       selectionPath + " belongs to uid 4242, not to nobody (uid 65534): another user answered in your place; "
                       "nothing was installed"},
  };
  // Root starts the launcher as nobody, plants the files as the other user
  // once the picker runs, and lets the picker answer.
  const std::string script = R"sh(
setpriv --reuid=65534 --regid=65534 --clear-groups "$1" "$2" & launcher=$!
for i in $(seq 100); do [ -s "$PICKER_STANDIN_LOG.pid" ] && break; sleep 0.1; done
shift 2
for path in "$@"; do printf 'Lab [Basement]' >"$path"; chown 4242:4242 "$path"; done
: >"$PICKER_STANDIN_LOG.go"
status=0
wait "$launcher" || status=$?
echo "launcher status $status"
)sh";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picker);
    for (const std::string& path : {selectionPath, doneFlagPath}) fs::remove(path);
    for (const char* name : {"picker.log.pid", "picker.log.go", "zenity.log"}) {
      fs::remove(dir_->path() + "/records/" + name);
    }
    std::vector<std::string> wrapper = {"bash", "-c", script, "bash"};
    const std::vector<std::string> args = [&] {
      std::vector<std::string> all = {hostPort()};
      all.insert(all.end(), c.planted.begin(), c.planted.end());
      return all;
    }();
    const Finished run = launch(User::Root, c.picker, args, {}, wrapper);
    EXPECT_THAT(run.out, HasSubstr("launcher status 1"));
    EXPECT_THAT(run.out, HasSubstr(c.message));
    EXPECT_THAT(record("zenity.log"),
                HasSubstr("--error --no-markup --title=Vantrosa Print Setup --text=" + c.message));
    EXPECT_EQ(pkexecEnvironment(), "");
    EXPECT_TRUE(record("install-uid").empty());
  }
}

// The fetch run of an ordinary user meets another user's printers file: it
// stops before writing, and the launcher names the file.
TEST_F(Launcher, AnotherUsersFileAtAFixedPathStopsTheRunAndSaysWhichFile) {
  writeFile(printersPath, "theirs", fs::perms(0644));
  ASSERT_EQ(chown(printersPath.c_str(), otherUser, otherUser), 0);
  const Finished run = launch(User::Nobody, "ok", {hostPort()});
  EXPECT_EQ(run.exit.code, 1) << run.out;
  const std::string message = "Another user's file " + printersPath +
                              " is in the way of the printer list: ask your administrator to remove it, then try again.";
  EXPECT_THAT(run.out, HasSubstr("vantrosa-print-setup: " + message + "\n"));
  EXPECT_THAT(readFile(workingFolder() / "launcher.log"), HasSubstr("(owned by uid 4242)"));
  EXPECT_THAT(record("zenity.log"), HasSubstr("--text=" + message));
  EXPECT_EQ(readFile(printersPath), "theirs");
  EXPECT_FALSE(fs::exists(namesPath));
  EXPECT_FALSE(fs::exists(dir_->path() + "/records/picker.log")) << "the picker started";
}

TEST_F(Launcher, TerminatedWhileThePickerIsOpenLeavesNoProcessBehind) {
  // The launcher in the background; once the picker runs, SIGTERM to the
  // launcher; then the picker must be gone.
  const std::string script = R"sh(
"$1" "$2" & launcher=$!
for i in $(seq 100); do [ -s "$PICKER_STANDIN_LOG.pid" ] && break; sleep 0.1; done
kill -TERM "$launcher"
status=0
wait "$launcher" || status=$?
echo "launcher status $status"
kill -0 "$(cat "$PICKER_STANDIN_LOG.pid")" 2>/dev/null && echo "picker still running"
exit 0
)sh";
  const Finished run = launch(User::Nobody, "hang", {hostPort()}, {}, {"bash", "-c", script, "bash"});
  ASSERT_TRUE(run.exit.success()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("launcher status 143"));
  EXPECT_THAT(run.out, Not(HasSubstr("picker still running")));
  EXPECT_TRUE(fs::exists(dir_->path() + "/records/picker.log.pid")) << "the picker never started:\n" << run.out;
}

// Without host_port and without an installer image, the window asks for
// the address. The zenity stand-in answers each --entry with the next line
// of records/answers: "ok ADDRESS" types the address and presses OK,
// "cancel" presses Cancel, anything else fails as a dialog that cannot open.
class AddressAskedFor : public Launcher {
 protected:
  void SetUp() override {
    Launcher::SetUp();
    const std::string records = dir_->path() + "/records";
    writeFile(standIns_ / "zenity",
              "#!/bin/sh\n" + progressStandIn(records) + "printf '%s\\n' \"$*\" >>'" + records + "/zenity.log'\n"
              "[ \"$1\" = --entry ] || exit 0\n"
              "answer=$(head -n 1 '" + records + "/answers')\n"
              "sed -i 1d '" + records + "/answers'\n"
              "case \"$answer\" in\n"
              "  'ok '*) printf '%s\\n' \"${answer#ok }\" ;;\n"
              "  cancel) exit 1 ;;\n"
              "  *) exit 255 ;;\n"
              "esac\n",
              everyone);
  }
  void answer(const std::vector<std::string>& answers) const {
    std::string text;
    for (const std::string& line : answers) text += line + "\n";
    writeFile(dir_->path() + "/records/answers", text, everyone);
  }
  fs::path lastAddressFile() const { return dir_->path() + "/config/vantrosa-print-setup/last-address"; }
  // The question of each prompt, in order.
  std::vector<std::string> prompts() const {
    std::vector<std::string> found;
    const std::string log = record("zenity.log");
    for (std::size_t at = log.find("--entry "); at != std::string::npos; at = log.find("--entry ", at + 1)) {
      found.push_back(log.substr(at, log.find("--entry ", at + 1) - at));
    }
    return found;
  }
};

TEST_F(AddressAskedFor, TheAddressThatWorkedIsKeptAndOfferedNextTime) {
  answer({"ok " + hostPort()});
  const Finished first = launch(User::Nobody, "cancel", {});
  ASSERT_TRUE(first.exit.success()) << first.out;
  EXPECT_THAT(first.out, HasSubstr("no printers chosen; nothing was installed"));
  ASSERT_EQ(prompts().size(), 1u);
  EXPECT_THAT(prompts()[0], AllOf(HasSubstr("--title=Vantrosa Print Setup --width=520 --text=Address of the print server: "),
                                  HasSubstr("--entry-text=\n")));
  EXPECT_EQ(readFile(lastAddressFile()), hostPort() + "\n");
  EXPECT_EQ(readFile(namesPath), "Annex [Building B]\nLab [Basement]\n");

  // Cancel the second time: nothing fetched, nothing changed, no error.
  fs::remove(namesPath);
  answer({"cancel"});
  const Finished second = launch(User::Nobody, "ok", {});
  EXPECT_EQ(second.exit.code, 0) << second.out;
  EXPECT_THAT(second.out, HasSubstr("no print server address given; nothing was installed"));
  ASSERT_EQ(prompts().size(), 2u);
  EXPECT_THAT(prompts()[1], HasSubstr("--entry-text=" + hostPort() + "\n"));
  EXPECT_FALSE(fs::exists(namesPath));
  EXPECT_EQ(lines(record("picker.log")), std::vector<std::string>{"started"});
  EXPECT_EQ(readFile(lastAddressFile()), hostPort() + "\n");
}

TEST_F(AddressAskedFor, AWrongAddressIsAskedForAgainWithTheReason) {
  answer({"ok not an address", "ok 127.0.0.1_9", "ok " + hostPort()});
  const Finished run = launch(User::Nobody, "cancel", {});
  ASSERT_TRUE(run.exit.success()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("no printers chosen"));
  const std::vector<std::string> asked = prompts();
  ASSERT_EQ(asked.size(), 3u) << record("zenity.log");
  // The address as typed comes back each time, with what was wrong with it.
  EXPECT_THAT(asked[1], AllOf(HasSubstr("--text=\"not an address\" is not a print server's address"),
                              HasSubstr("--entry-text=not an address\n")));
  const std::string refused =
      "The print server 127.0.0.1:9 did not accept the connection: check its address and port, and that the print "
      "service is running there.";
  // The prompt wraps its text into lines.
  EXPECT_THAT(asked[2], AllOf(HasSubstr("--text=The print server 127.0.0.1:9 did not accept the connection"),
                              HasSubstr("--entry-text=127.0.0.1_9\n")));
  EXPECT_THAT(run.out, HasSubstr("vantrosa-print-setup: " + refused + "\n"));
  EXPECT_EQ(testsupport::errnoWordIn(run.out), std::nullopt) << run.out;
  EXPECT_EQ(readFile(lastAddressFile()), hostPort() + "\n");
}

// The client's own listing of installer images (losetup's, here a stand-in
// first on the search path) decides: with an image the client finds the
// server through it, and nothing is asked.
TEST_F(AddressAskedFor, NothingIsAskedWhenAnInstallerImageIsMounted) {
  writeFile(standIns_ / "losetup",
            "#!/bin/sh\necho '/home/user/Downloads/bx-vantrosa-print-printer-setup[" + hostPort() + "].iso'\n",
            everyone);
  answer({"cancel"});
  const Finished run = launch(User::Nobody, "cancel", {});
  ASSERT_TRUE(run.exit.success()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("no printers chosen"));
  EXPECT_THAT(prompts(), IsEmpty());
  EXPECT_EQ(readFile(namesPath), "Annex [Building B]\nLab [Basement]\n");
  EXPECT_FALSE(fs::exists(lastAddressFile()));
}

TEST_F(AddressAskedFor, ADialogThatCannotOpenStopsTheRunWithAMessage) {
  answer({"broken"});
  const Finished run = launch(User::Nobody, "ok", {});
  EXPECT_EQ(run.exit.code, 1) << run.out;
  EXPECT_THAT(run.out, HasSubstr("the dialog asking for the print server's address ended with status 255"));
  EXPECT_FALSE(fs::exists(lastAddressFile()));
  EXPECT_FALSE(fs::exists(dir_->path() + "/records/picker.log")) << "the picker started";
}

}  // namespace
