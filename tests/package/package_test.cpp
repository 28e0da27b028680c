// The Debian package as a user gets it: built with cpack from this build,
// checked with lintian as Debian checks its own packages, listed and
// extracted with dpkg-deb (not installed), and then the programs
// extracted from it (never the build tree's) set up printers for real: a
// stand-in print server in front of a real IPP printer (ippeveprinter) and a
// private cupsd. Runs under a private /tmp (the hand-off files' fixed paths).

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/handoff/paths.hpp"
#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/print_site.hpp"
#include "tests/support/run_captured.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

const std::string namesPath = handoff::printerNamesPath;
const std::string selectionPath = handoff::selectedPrinterNamesPath;
const std::string doneFlagPath = handoff::doneFlagPath;
const std::string printersPath = handoff::printerDataPath;
const std::string printerMake = "Test";
const std::string printerModel = "Package Printer 5";

using testfiles::everyone;
using testfiles::lines;
using testfiles::readFile;
using testfiles::writeFile;

using testsupport::Finished;

// Runs argv in `dir` with this process's environment plus `overrides`.
Finished runIn(const fs::path& dir, const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& overrides = {}) {
  process::Command command;
  command.argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.string()};
  command.argv.insert(command.argv.end(), argv.begin(), argv.end());
  std::vector<std::string> env = process::currentEnvironment();
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  command.env = env;
  command.timeout = std::chrono::seconds(120);
  return testsupport::runCaptured(command);
}

// The package is built and extracted once; the printer and the scheduler are
// slow to start and shared too. Each test has its own print server and
// folders.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto dir = testsupport::TempDir::make();
    if (!dir) {
      setupError_ = new std::string(dir.error().message());
      return;
    }
    packageDir_ = new testsupport::TempDir(std::move(*dir));
    const fs::path top = packageDir_->path();
    const Finished built =
        runIn(top, {VANTROSA_CPACK_COMMAND, "-G", "DEB", "-B", (top / "out").string(), "--config",
                    VANTROSA_BINARY_DIR "/CPackConfig.cmake"});
    for (const auto& entry : fs::directory_iterator(top / "out")) {
      if (entry.path().extension() == ".deb") package_ = new fs::path(entry.path());
    }
    if (!built.exit.success() || package_ == nullptr) {
      setupError_ = new std::string("cpack failed (" + built.exit.describe() + "):\n" + built.out);
      return;
    }
    const Finished extracted = runIn(top, {"dpkg-deb", "-x", package_->string(), (top / "root").string()});
    if (!extracted.exit.success()) setupError_ = new std::string("dpkg-deb -x failed:\n" + extracted.out);

    // The launcher's root side talks to the system's own scheduler at its
    // usual socket and writes its log under /var/log: here both are the
    // test's own, and the private cupsd listens there.
    site_.start({.printer = testsupport::PrintSite::Printer{printerMake, printerModel},
                 .scheduler = testsupport::PrintSite::SchedulerAt::SystemSocket});
    if (!site_.problem().empty()) {
      setupError_ = new std::string(site_.problem());
      return;
    }
    scheduler_ = site_->scheduler();
  }

  static void TearDownTestSuite() {
    site_.stop();
    delete package_;
    delete packageDir_;
    delete setupError_;
    scheduler_ = nullptr;
    package_ = nullptr;
    packageDir_ = nullptr;
    setupError_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr)
        << "this test writes the fixed /tmp hand-off paths: run it through scripts/with-private-tmp (ctest does)";
    ASSERT_EQ(setupError_, nullptr) << *setupError_;
    scheduler_->removeAllQueues();
    for (const std::string& path : {namesPath, printersPath, selectionPath, doneFlagPath}) fs::remove(path);

    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir_.emplace(std::move(*made));
    work_ = fs::path(dir_->path()) / "work";
    standIns_ = fs::path(dir_->path()) / "bin";
    dialogs_ = fs::path(dir_->path()) / "dialogs";
    fs::create_directory(work_);
    fs::create_directory(standIns_);
    fs::create_directory(fs::path(dir_->path()) / "tmp");

    // No desktop here: zenity records each dialog's arguments, one call a line.
    // A progress window stays open until its input ends.
    writeFile(standIns_ / "zenity", "#!/bin/sh\nprintf '%s|' \"$@\" >>'" + dialogs_.string() + "'\necho >>'" +
                                        dialogs_.string() + "'\n[ \"$1\" = --progress ] && exec cat >/dev/null\nexit 0\n",
              everyone);

    // HTTPS, the client's default (the launcher passes no switch), with a
    // throw-away CA that the client trusts through SSL_CERT_FILE.
    auto certs = testsupport::makeTestCertificates((dir_->path() / "certs").string());
    ASSERT_TRUE(certs) << certs.error().message();
    caFile_ = certs->caFile;
    auto server = testsupport::PrintServer::startForwardingIPP(
        {
            {"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
            {"/printers",
             {{"json",
               {
                   {{"name", "Lab"}, {"description", "Basement"}, {"authMode", "standalone-none"}},
                   {{"name", "Annex"}, {"description", "Building B"}, {"authMode", "standalone-none"}},
               }}}},
        },
        site_->printer()->uri(), &*certs);
    ASSERT_TRUE(server) << server.error().message();
    server_.emplace(std::move(*server));
  }

  static fs::path extracted(const std::string& relative) { return fs::path(packageDir_->path()) / "root" / relative; }

  std::string hostPort() const { return "127.0.0.1_" + std::to_string(server_->port()); }

  // What every run here gets: the stand-ins first on PATH (without
  // /usr/sbin, where lpadmin is: the launcher adds it), the private
  // scheduler, a display for the dialogs and the picker.
  std::map<std::string, std::string> environment() const {
    return {
        {"PATH", standIns_.string() + ":/usr/local/bin:/usr/bin:/bin"},
        {"CUPS_SERVER", scheduler_->server()},
        {"TMPDIR", dir_->path() + "/tmp"},
        {"DISPLAY", ":99"},
        {"XDG_STATE_HOME", dir_->path() + "/state"},
        {"SSL_CERT_FILE", caFile_},
    };
  }

  void expectLabQueue() const {
    EXPECT_THAT(scheduler_->queues(), UnorderedElementsAre("Lab")) << scheduler_->errorLog();
    EXPECT_EQ(scheduler_->deviceURI("Lab"),
              "ipps://127.0.0.1:" + std::to_string(server_->port()) + "/printers/Lab?auth=true");
    const auto options = scheduler_->queueOptions("Lab").value_or(std::map<std::string, std::string>{});
    EXPECT_THAT(options, Contains(Pair("printer-make-and-model", StartsWith(printerMake + " " + printerModel))));
    EXPECT_THAT(options, Contains(Pair("printer-location", "Basement")));
  }

  static testsupport::TempDir* packageDir_;
  static fs::path* package_;
  static std::string* setupError_;
  static inline testsupport::SharedSite site_;
  static inline cupstest::Scheduler* scheduler_ = nullptr;

  std::optional<testsupport::TempDir> dir_;
  std::optional<testsupport::PrintServer> server_;
  fs::path work_;
  fs::path standIns_;
  fs::path dialogs_;
  std::string caFile_;
};

testsupport::TempDir* DebianPackage::packageDir_ = nullptr;
fs::path* DebianPackage::package_ = nullptr;
std::string* DebianPackage::setupError_ = nullptr;

TEST_F(DebianPackage, IsCleanForLintian) {
  // No error and no warning at lintian's default profile, and none of the
  // hardening notes that Debian's build flags would avoid (shown with
  // --info). Run as root it says that it should not be, outside its tag
  // lines.
  const Finished checked = runIn(
      work_, {"lintian", "--info", "--fail-on", "error,warning", "--tag-display-limit", "0", package_->string()});
  std::vector<std::string> tags;
  for (const std::string& line : lines(checked.out)) {
    if (line.starts_with("E: ") || line.starts_with("W: ") || line.find(" hardening-no-") != std::string::npos) {
      tags.push_back(line);
    }
  }
  EXPECT_THAT(tags, ::testing::IsEmpty()) << checked.out;
  EXPECT_TRUE(checked.exit.success()) << checked.exit.describe() << ":\n" << checked.out;
}

TEST_F(DebianPackage, HoldsTheProgramsTheLauncherAndTheirDesktopAndDebianFilesOnly) {
  const Finished listed = runIn(work_, {"dpkg-deb", "-c", package_->string()});
  ASSERT_TRUE(listed.exit.success()) << listed.out;
  std::map<std::string, std::string> files;  // path -> mode, for everything but folders
  for (const std::string& line : lines(listed.out)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    if (!mode.starts_with("d")) files[path] = mode;
  }
  EXPECT_THAT(files, UnorderedElementsAreArray(std::map<std::string, std::string>{
                         {"./usr/bin/vantrosa-print-setup", "-rwxr-xr-x"},
                         {"./usr/libexec/vantrosa/print-setup-client", "-rwxr-xr-x"},
                         {"./usr/libexec/vantrosa/queue_picker", "-rwxr-xr-x"},
                         {"./usr/libexec/vantrosa/ipp2ppd", "-rwxr-xr-x"},
                         {"./usr/libexec/vantrosa/notif-icon.png", "-rw-r--r--"},
                         {"./usr/libexec/vantrosa/install-as-root", "-rwxr-xr-x"},
                         {"./usr/share/polkit-1/actions/com.brindlex.vantrosa-print-setup.policy", "-rw-r--r--"},
                         {"./usr/share/applications/vantrosa-print-setup.desktop", "-rw-r--r--"},
                         {"./usr/share/icons/hicolor/48x48/apps/vantrosa-print-setup.png", "-rw-r--r--"},
                         {"./usr/share/icons/hicolor/64x64/apps/vantrosa-print-setup.png", "-rw-r--r--"},
                         {"./usr/share/icons/hicolor/128x128/apps/vantrosa-print-setup.png", "-rw-r--r--"},
                         {"./usr/share/icons/hicolor/256x256/apps/vantrosa-print-setup.png", "-rw-r--r--"},
                         {"./usr/share/metainfo/com.brindlex.VantrosaPrintSetup.metainfo.xml", "-rw-r--r--"},
                         {"./usr/share/man/man1/vantrosa-print-setup.1.gz", "-rw-r--r--"},
                         {"./usr/share/locale/de/LC_MESSAGES/vantrosa-print-setup.mo", "-rw-r--r--"},
                         {"./usr/share/locale/es/LC_MESSAGES/vantrosa-print-setup.mo", "-rw-r--r--"},
                         {"./usr/share/locale/fr/LC_MESSAGES/vantrosa-print-setup.mo", "-rw-r--r--"},
                         {"./etc/vantrosa-print-setup/allowed-servers", "-rw-r--r--"},
                         {"./etc/vantrosa-print-setup/sync", "-rw-r--r--"},
                         {"./usr/lib/systemd/system/vantrosa-print-setup-sync.service", "-rw-r--r--"},
                         {"./usr/lib/systemd/system/vantrosa-print-setup-sync.timer", "-rw-r--r--"},
                         {"./usr/share/doc/vantrosa-print-setup/copyright", "-rw-r--r--"},
                         {"./usr/share/doc/vantrosa-print-setup/changelog.gz", "-rw-r--r--"},
                     }));

  // The IPP-to-PPD helper is a program of its own, not a script: it holds
  // the verified TLS connection to an ipps:// printer for driverless.
  EXPECT_EQ(readFile(extracted("usr/libexec/vantrosa/ipp2ppd")).substr(0, 4), std::string("\x7f" "ELF"));

  // The administrator's list of allowed servers, and the address the timer
  // follows, survive upgrades.
  const Finished conffiles = runIn(work_, {"dpkg-deb", "--info", package_->string(), "conffiles"});
  EXPECT_EQ(conffiles.out, "/etc/vantrosa-print-setup/allowed-servers\n/etc/vantrosa-print-setup/sync\n");
  // The timer is shipped disabled: nothing enables it, and it runs the
  // installed launcher.
  EXPECT_THAT(readFile(extracted("usr/lib/systemd/system/vantrosa-print-setup-sync.service")),
              HasSubstr("ExecStart=/usr/bin/vantrosa-print-setup --sync ${SERVER}\n"));

  const Finished fields = runIn(work_, {"dpkg-deb", "-f", package_->string(), "Package", "Depends", "Recommends"});
  ASSERT_TRUE(fields.exit.success()) << fields.out;
  EXPECT_THAT(fields.out, HasSubstr("Package: vantrosa-print-setup\n"));
  // The programs run at run time (adduser by the postinst), and the
  // libraries the executables link; not the essential packages (bash, util-linux), which every system has.
  for (const std::string dependency :
       {"adduser", "cups-client", "cups-filters-core-drivers | cups-filters", "libcurl4", "libnotify4",
        "libqt6widgets6"}) {
    EXPECT_THAT(fields.out, HasSubstr(dependency)) << "Depends lacks " << dependency;
  }
  EXPECT_THAT(fields.out, AllOf(HasSubstr("Recommends: zenity"), HasSubstr("pkexec")));
  // The picker on a Wayland desktop: Qt's Wayland platform.
  EXPECT_THAT(fields.out, ::testing::ContainsRegex("Recommends: [^\n]*qt6-wayland"));
}

// pkexec finds the action, and shows its message, by the program's full path.
TEST_F(DebianPackage, PolkitActionNamesTheInstalledRootSide) {
  EXPECT_THAT(readFile(extracted("usr/share/polkit-1/actions/com.brindlex.vantrosa-print-setup.policy")),
              HasSubstr("<annotate key=\"org.freedesktop.policykit.exec.path\">/usr/libexec/vantrosa/install-as-root"
                        "</annotate>"));
}

TEST_F(DebianPackage, ExtractedClientInstallsAPrinterWithAPPDFromTheRealPrinter) {
  const std::string client = extracted("usr/libexec/vantrosa/print-setup-client").string();
  const Finished fetched = runIn(work_, {client, "-fetch", hostPort()}, environment());
  ASSERT_TRUE(fetched.exit.success()) << fetched.out << readFile(work_ / "installer.log");
  ASSERT_EQ(readFile(namesPath), "Annex [Building B]\nLab [Basement]\n");

  writeFile(selectionPath, "Lab [Basement]");
  // Root's install run starts the IPP-to-PPD helper as an unprivileged user
  // of its own (vantrosa-ppd, or a fresh uid where the package is not
  // installed), who must reach the extracted helper.
  for (const fs::path& folder : {fs::path(packageDir_->path()), fs::path(dir_->path())}) {
    fs::permissions(folder, everyone);
  }
  auto withAdminPrograms = environment();
  withAdminPrograms["PATH"] += ":/usr/sbin";
  const Finished installed = runIn(work_, {client}, withAdminPrograms);
  ASSERT_TRUE(installed.exit.success()) << installed.out << readFile(work_ / "installer.log");
  expectLabQueue();
  // The extracted helper described the printer; the dialog went to zenity.
  EXPECT_THAT(readFile(work_ / "installer.log"),
              HasSubstr("Calling \"" + extracted("usr/libexec/vantrosa/ipp2ppd").string() + "\""));
  EXPECT_EQ(readFile(dialogs_), "--info|--title=Success!|--text=1 printer successfully installed.|--window-icon=" +
                                   extracted("usr/libexec/vantrosa/notif-icon.png").string() + "|--no-markup|\n");
}

// The desktop user (nobody, played by setpriv) runs the launcher; the
// password prompt is approved by a pkexec stand-in installed set-user-ID
// root, which runs the extracted install-as-root.
TEST_F(DebianPackage, ExtractedLauncherRunsFetchPickerAndInstall) {
  // The user's part: the picker stand-in ticks the printer named "Lab" and
  // presses OK (the selection without a final line feed, then the flag).
  const fs::path picker = extracted("usr/libexec/vantrosa/queue_picker");
  fs::rename(picker, picker.string() + ".real");
  writeFile(picker,
            "#!/bin/sh\ngrep '^Lab ' " + namesPath + " | tr -d '\\n' >" + selectionPath + "\n: >" + doneFlagPath +
                "\n",
            everyone);
  fs::copy_file(VANTROSA_BINARY_DIR "/tests/pkexec_standin", standIns_ / "pkexec");
  ASSERT_EQ(chmod((standIns_ / "pkexec").c_str(), 04755), 0);
  // The user reaches the extracted programs, the stand-ins and the CA, and
  // writes its working folders, TMPDIR and the dialogs' record.
  for (const fs::path& folder : {fs::path(packageDir_->path()), fs::path(dir_->path()), work_, standIns_,
                                 fs::path(dir_->path()) / "certs"}) {
    fs::permissions(folder, everyone);
  }
  fs::permissions(caFile_, everyone);
  for (const char* writable : {"state", "tmp"}) {
    fs::create_directories(fs::path(dir_->path()) / writable);
    fs::permissions(fs::path(dir_->path()) / writable, fs::perms::all);
  }
  writeFile(dialogs_, "", fs::perms(0666));
  // Root's install run trusts the system's store only (install-as-root
  // clears SSL_CERT_FILE), and its IPP-to-PPD helper checks the printer's
  // certificate there: the test's CA becomes the system's store (the bundle
  // Debian's libcurl reads) inside the test's own mount namespace.
  const auto store = testsupport::SystemTrustStore::replaceWith(caFile_);
  ASSERT_TRUE(store) << store.error().message();
  const Finished launched =
      runIn(work_,
            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
             extracted("usr/bin/vantrosa-print-setup").string(), hostPort()},
            environment());
  fs::rename(picker.string() + ".real", picker);

  ASSERT_TRUE(launched.exit.success()) << launched.out;
  SCOPED_TRACE(launched.out);
  expectLabQueue();

  // The fetch run wrote to installer.log in the working folder that the
  // launcher named; root's install run in a folder of its own under
  // /var/log, which the launcher names too. The outcome is the launcher's.
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(dir_->path() + "/state/vantrosa-print-setup")) {
    folders.push_back(entry.path());
  }
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_THAT(launched.out, HasSubstr("working folder " + folders[0].string()));
  EXPECT_THAT(readFile(folders[0] / "installer.log"), HasSubstr("--- Starting Brindlex Vantrosa Client"));
  std::vector<fs::path> rootFolders;
  for (const auto& entry : fs::directory_iterator("/var/log/vantrosa-print-setup")) rootFolders.push_back(entry.path());
  ASSERT_EQ(rootFolders.size(), 1u);
  EXPECT_THAT(launched.out, HasSubstr("the log is " + rootFolders[0].string() + "/installer.log"));
  EXPECT_THAT(readFile(rootFolders[0] / "installer.log"),
              HasSubstr(" -------------- Installing printers -------------- "));
  EXPECT_THAT(launched.out, HasSubstr("1 printer successfully installed."));
}

}  // namespace
