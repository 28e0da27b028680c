// install-as-root, the root side of the install run, from outside: it runs
// as root here, directly or through a stand-in pkexec installed set-user-ID
// root, with users played by setpriv, against a private cupsd at the system's
// socket (with its own root certificate) in a private /run, /var/log and
// /tmp. The first tests give it a stand-in install run that records what it
// got; the others the real client, whose IPP-to-PPD helper asks a real
// printer (ippeveprinter) behind the stand-in print server, or a user's own
// server on loopback.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/handoff/install_progress.hpp"
#include "support/handoff/paths.hpp"
#include "client/ppd_generator.hpp"
#include "rootside/root_side_test_support.hpp"
#include "support/handoff/selection_file.hpp"
#include "support/process/process.hpp"
#include "support/textfmt/textfmt.hpp"
#include "tests/cups/cups_scheduler.hpp"
#include "tests/support/files.hpp"
#include "tests/support/print_server_fixture.hpp"
#include "tests/support/run_captured.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using rootside::logRoot;
using testfiles::everyone;
using testfiles::lines;
using testfiles::readFile;
using testfiles::writeFile;

const std::string selectionPath = handoff::selectedPrinterNamesPath;
const std::string printersPath = handoff::printerDataPath;
// Where the test build of install-as-root reads the allowed servers.
const std::string allowListPath = "/tmp/vantrosa-allowed-servers";
const std::string systemPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr uid_t user = 4242;       // the user who asks (an id with no name)
constexpr uid_t otherUser = 65534;  // nobody

// Every session variable and the CUPS server a caller may set.
const std::map<std::string, std::string> callersSession = {
    {"DISPLAY", ":99"},
    {"XAUTHORITY", "/home/user/.Xauthority"},
    {"WAYLAND_DISPLAY", "wayland-0"},
    {"XDG_RUNTIME_DIR", "/run/user/4242"},
    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/4242/bus"},
    {"CUPS_SERVER", "127.0.0.1:9"},
    {"LANG", "de_DE.UTF-8"},
    {"LC_ALL", "de_DE.UTF-8"},
    {"TMPDIR", "/tmp"},
    {"GTK_MODULES", "/tmp/module.so"},
    {"HOME", "/home/user"},
};

using testsupport::Finished;

nlohmann::json record(const std::string& name, const std::string& serverURL, const std::string& description = "x") {
  return {{"name", name}, {"description", description}, {"authMode", "standalone-none"}, {"serverURL", serverURL}};
}

std::string suiteProblem;

class InstallAsRoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suiteProblem = rootside::SystemScheduler::start(); }
  static void TearDownTestSuite() { rootside::SystemScheduler::stop(); }

  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "plays root and two users";
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr) << "run through ctest (a private /tmp)";
    ASSERT_EQ(suiteProblem, "");
    scheduler().removeAllQueues();
    fs::remove_all(logRoot);
    for (const std::string& path : {selectionPath, printersPath, allowListPath}) fs::remove(path);
    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir_.emplace(std::move(*made));
    const fs::path top = dir_->path();

    programs_ = top / "prefix/libexec/vantrosa";
    fs::create_directories(programs_);
    rootSide_ = programs_ / "install-as-root";
    fs::copy_file(VANTROSA_BINARY_DIR "/tests/install-as-root/install-as-root", rootSide_);
    records_ = top / "records";
    fs::create_directory(records_);
    installClient();
    fs::create_directory(top / "bin");
    pkexec_ = top / "bin/pkexec";
    fs::copy_file(VANTROSA_BINARY_DIR "/tests/pkexec_standin", pkexec_);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (entry.is_directory() || entry.path().parent_path() == programs_) fs::permissions(entry.path(), everyone);
    }
    fs::permissions(top, everyone);
    fs::permissions(records_, fs::perms::all);
    ASSERT_EQ(chmod(pkexec_.c_str(), 04755), 0);
  }

  static cupstest::Scheduler& scheduler() { return rootside::SystemScheduler::scheduler(); }

  // A stand-in install run that records what it got, including root's
  // copies of the hand-off files.
  virtual void installClient() {
    writeFile(programs_ / "print-setup-client",
              rootside::recordingClient("/nonexistent", records_), everyone);
  }

  // Hand-off files as their owners left them: the selection and the
  // printers file with a record for each chosen line.
  static void handOff(uid_t selectionOwner, uid_t printersOwner, const std::string& selection = "Annex [Building B]\n",
                      const nlohmann::json& printers = nlohmann::json::array({record("Annex", "http://127.0.0.1:9")})) {
    writeFile(selectionPath, selection, fs::perms(0644));
    writeFile(printersPath, printers.dump(), fs::perms(0644));
    ASSERT_EQ(chown(selectionPath.c_str(), selectionOwner, selectionOwner), 0);
    ASSERT_EQ(chown(printersPath.c_str(), printersOwner, printersOwner), 0);
  }

  // Runs install-as-root as root with `env` only, or through the stand-in
  // pkexec as `caller` when one is given.
  Finished run(const std::map<std::string, std::string>& env, std::optional<uid_t> caller = std::nullopt,
               const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv;
    if (caller) {
      argv = {"setpriv", "--reuid=" + std::to_string(*caller), "--regid=" + std::to_string(*caller),
              "--clear-groups", pkexec_.string()};
    }
    argv.push_back(rootSide_.string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"PATH=" + (fs::path(dir_->path()) / "bin").string() + ":/usr/bin:/bin"};
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    process::Command command{.argv = argv, .env = environment};
    command.timeout = std::chrono::seconds(120);
    return testsupport::runCaptured(command, testsupport::ErrorOutput::Apart);
  }

  std::string recorded(const std::string& name) const { return readFile(records_ / name); }

  // The run folders under /var/log/vantrosa-print-setup.
  static std::vector<fs::path> runFolders() {
    std::vector<fs::path> folders;
    if (!fs::is_directory(fs::symlink_status(logRoot))) return folders;
    for (const auto& entry : fs::directory_iterator(logRoot)) folders.push_back(entry.path());
    return folders;
  }

  // The last run's installer.log and the install run's own output, for
  // failure messages.
  static std::string runLog() {
    std::string log;
    for (const fs::path& folder : runFolders()) {
      log += readFile(folder / "installer.log") + readFile(folder / "client-output.txt");
    }
    return log;
  }

  std::optional<testsupport::TempDir> dir_;
  fs::path programs_;
  fs::path rootSide_;
  fs::path records_;
  fs::path pkexec_;
};

struct Owner {
  uid_t uid;
  mode_t mode;
};

Owner ownerOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return {info.st_uid, info.st_mode & 07777};
}

// Neither the caller's session (display, session bus, runtime folder) nor its
// CUPS server nor anything else reaches the install run, through pkexec or
// when root calls directly: it could otherwise start a program the user
// chooses, or hand root's CUPS credentials to a server the user names.
TEST_F(InstallAsRoot, TheInstallRunGetsTheSystemPathAFixedLocaleAndItsOwnTemporaryFolderOnly) {
  struct Case {
    std::string name;
    std::optional<uid_t> caller;
  };
  for (const Case& c : {Case{"a user through pkexec", user}, Case{"root directly", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(logRoot);
    handOff(c.caller.value_or(0), c.caller.value_or(0));
    const Finished run = this->run(callersSession, c.caller);
    ASSERT_TRUE(run.exit.success()) << run.out << run.err;

    const std::vector<fs::path> folders = runFolders();
    ASSERT_EQ(folders.size(), 1u);
    const fs::path work = folders.front();
    EXPECT_EQ(run.out, work.string() + "/installer.log\n");
    EXPECT_THAT(lines(recorded("install-environment")),
                UnorderedElementsAre(systemPath, "LANG=C.UTF-8", "TMPDIR=" + work.string(),
                                     ::testing::StartsWith(std::string(handoff::installProgressVariable) + "=")));
    EXPECT_EQ(recorded("install-uid"), "0\n");
    EXPECT_EQ(recorded("install-folder"), work.string() + "\n");
    if (c.caller) {
      // What the caller handed pkexec, to show that the session was there to leak.
      EXPECT_THAT(lines(readFile(pkexec_.string() + ".environment")), ::testing::Contains("DISPLAY=:99"));
    }
  }
}

// What the install run tells of each printer reaches the caller on root's
// standard output after the log's path, as it comes; a line that is no step
// (a forged one, one with a control character) is not passed on.
TEST_F(InstallAsRoot, PassesOnEachWellFormedStepOfTheInstallRun) {
  using Kind = handoff::InstallStep::Kind;
  const std::string starting = handoff::installStepLine({Kind::Starting, 1, 1, "Annex", ""});
  const std::string installed = handoff::installStepLine({Kind::Installed, 1, 1, "Annex", "Annex"});
  writeFile(records_ / "progress", starting + "failed\t1\t1\tAnnex\t\x1b]0;owned\x07\n" + "noise\n" + installed);
  handOff(user, user);
  const Finished run = this->run({}, user);
  ASSERT_TRUE(run.exit.success()) << run.out << run.err;
  const std::vector<fs::path> folders = runFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(run.out, folders.front().string() + "/installer.log\n" + starting + installed);
}

// The install run reads root's own copies of what was checked, in a /tmp
// that no user can reach, holding only the printers root accepted: the user
// can change nothing between the check and the read.
TEST_F(InstallAsRoot, TheInstallRunReadsRootsOwnCopiesOfTheAcceptedPrintersOnly) {
  handOff(user, user, "Annex [Building B]\n-l [list]\nGhost\n",
          nlohmann::json::array({record("Annex", "http://127.0.0.1:9"), record("-l", "http://127.0.0.1:9")}));
  const Finished run = this->run({}, user);
  EXPECT_EQ(run.exit.code, 1) << "refused printers make the run fail";
  EXPECT_THAT(run.err, HasSubstr("printer \"-l\" refused"));
  EXPECT_THAT(run.err, HasSubstr("printer \"Ghost\" refused"));
  EXPECT_EQ(recorded("install-selection"), "Annex [Building B]\n");
  EXPECT_EQ(nlohmann::json::parse(recorded("install-printers")),
            nlohmann::json::array({record("Annex", "http://127.0.0.1:9")}));
  EXPECT_EQ(recorded("install-handoff-owners"), "0 0\n");
  // The user's own files are as they were.
  EXPECT_EQ(readFile(selectionPath), "Annex [Building B]\n-l [list]\nGhost\n");
}

// Only root can write where root writes: the folder of all runs and each run's
// folder are root's, 0755, and what the run makes there is 0644.
TEST_F(InstallAsRoot, RootWritesInFoldersOfItsOwnThatNoUserCanPlantALinkIn) {
  handOff(user, user);
  const Finished run = this->run({}, user);
  ASSERT_TRUE(run.exit.success()) << run.out << run.err;
  const std::vector<fs::path> folders = runFolders();
  ASSERT_EQ(folders.size(), 1u);
  const fs::path work = folders.front();
  for (const auto& [path, mode] : {std::pair{fs::path(logRoot), 0755u}, {work, 0755u},
                                   {work / "made-by-the-install-run", 0644u}, {work / "client-output.txt", 0644u}}) {
    SCOPED_TRACE(path);
    const Owner owner = ownerOf(path);
    EXPECT_EQ(owner.uid, 0u);
    EXPECT_EQ(owner.mode, mode);
  }
  // The user cannot put a link where the next run, or this run's
  // installer.log, would be written.
  for (const fs::path& link : {fs::path(logRoot) / "20990101-000000.AAAAAA", work / "installer.log"}) {
    SCOPED_TRACE(link);
    process::Command plant{.argv = {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                                    "--clear-groups", "ln", "-s", "/etc/shadow", link.string()}};
    auto planted = process::run(plant);
    ASSERT_TRUE(planted.has_value());
    EXPECT_FALSE(planted->success());
    EXPECT_FALSE(fs::is_symlink(link));
  }
}

// A link or another user's folder at /var/log/vantrosa-print-setup (only root
// could have put it there, but root then writes nothing through it).
TEST_F(InstallAsRoot, AFolderOfAllRunsThatIsNotRootsOwnIsRefusedAndNothingIsWrittenThrough) {
  const fs::path elsewhere = fs::path(dir_->path()) / "elsewhere";
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string message;
  };
  const Case cases[] = {
      {"a link to a user's folder",
       [&] {
         fs::create_directory(elsewhere);
         ASSERT_EQ(chown(elsewhere.c_str(), user, user), 0);
         fs::create_directory_symlink(elsewhere, logRoot);
       },
       logRoot + " is not a folder (a link or a file is in its place); remove it"},
      {"a dangling link",
       [&] { fs::create_directory_symlink(elsewhere / "missing", logRoot); },
       logRoot + " is not a folder (a link or a file is in its place); remove it"},
      {"another user's folder",
       [&] {
         fs::create_directory(logRoot);
         ASSERT_EQ(chown(logRoot.c_str(), user, user), 0);
       },
       logRoot + " belongs to uid 4242, not to root; remove it"},
      {"a folder others may write", [&] {
         fs::create_directory(logRoot);
         fs::permissions(logRoot, fs::perms(01777));
       },
       logRoot + " may be changed by others (mode 1777); remove it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(logRoot);
    fs::remove_all(elsewhere);
    fs::remove(records_ / "install-uid");
    handOff(user, user);
    c.plant();
    const Finished run = this->run({}, user);
    EXPECT_EQ(run.exit.code, 1);
    EXPECT_EQ(run.err, "install-as-root: " + c.message + "\n");
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_FALSE(fs::exists(records_ / "install-uid")) << "the install run ran";
    if (fs::exists(elsewhere)) {
      EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    fs::remove(logRoot);
  }
}

// The selection and the printers come only from the user who asked (root's
// own only when root asked): another user's file, root's file for a user, a
// link, a named pipe (never waited on), a second name of another file, or a
// file larger than one approval may take means that nothing is installed,
// and the message says which file and why.
TEST_F(InstallAsRoot, HandOffFilesOfAnotherUserOrOfTheWrongKindOrSizeInstallNothing) {
  const std::string link = "/tmp/the-users-own-selection";
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string message;
  };
  const Case cases[] = {
      {"another user's selection", [] { handOff(otherUser, user); },
       selectionPath + " belongs to nobody (uid 65534), not to uid 4242"},
      {"another user's printers file", [] { handOff(user, otherUser); },
       printersPath + " belongs to nobody (uid 65534), not to uid 4242"},
      {"root's printers file for a user", [] { handOff(user, 0); },
       printersPath + " belongs to root (uid 0), not to uid 4242"},
      {"a selection that is a link to the user's own file",
       [&] {
         handOff(user, user);
         fs::rename(selectionPath, link);
         fs::create_symlink(link, selectionPath);
         ASSERT_EQ(lchown(selectionPath.c_str(), user, user), 0);
       },
       selectionPath + " is a symbolic link, not a regular file"},
      {"a printers file that is a named pipe",
       [] {
         handOff(user, user);
         fs::remove(printersPath);
         ASSERT_EQ(mkfifo(printersPath.c_str(), 0644), 0);
         ASSERT_EQ(chown(printersPath.c_str(), user, user), 0);
       },
       printersPath + " is not a regular file"},
      {"a selection that is a second name of the user's file",
       [&] {
         handOff(user, user);
         fs::create_hard_link(selectionPath, link);
       },
       selectionPath + " has 2 links; a hand-off file has one"},
      {"a printers file larger than the fetch run writes",
       [] {
         handOff(user, user);
         ASSERT_EQ(truncate(printersPath.c_str(), off_t{250} << 20), 0);
       },
       printersPath + " is larger than 67108864 bytes"},
      {"a selection larger than one approval may take",
       [] {
         handOff(user, user);
         ASSERT_EQ(truncate(selectionPath.c_str(), off_t{256} << 10 | 1), 0);
       },
       selectionPath + " is larger than 262144 bytes"},
      {"a selection line longer than the names file holds",
       [] { handOff(user, user, "Annex [" + std::string(handoff::maxSelectionLineLength, 'x') + "]\n"); },
       "error scanning file " + selectionPath + ": token too long"},
      {"no selection", [] {
         handOff(user, user);
         fs::remove(selectionPath);
       },
       "open " + selectionPath + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : {selectionPath, printersPath, link}) fs::remove(path);
    c.plant();
    const Finished run = this->run({}, user);
    EXPECT_EQ(run.exit.code, 1);
    EXPECT_EQ(run.err, "install-as-root: " + c.message + "; nothing was installed\n");
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_FALSE(fs::exists(records_ / "install-uid")) << "the install run ran";
    EXPECT_THAT(runFolders(), IsEmpty());
  }
}

// A printer of a server that is not on the administrator's list is refused
// by name, the others installed; an empty list allows every server.
TEST_F(InstallAsRoot, OnlyPrintersOfTheAllowedServersAreInstalled) {
  const nlohmann::json printers = nlohmann::json::array({record("Annex", "https://printsrv.example:9164"),
                                                          record("Lab", "http://127.0.0.1:8631")});
  struct Case {
    std::string allowList;
    std::string installed;
    std::string refused;
  };
  const Case cases[] = {
      {"# any server\n", "Annex\nLab\n", ""},
      {"PrintSrv.Example\n", "Annex\n", "Lab"},
      {"printsrv.example:443\n127.0.0.1:8631\n", "Lab\n", "Annex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowList);
    fs::remove_all(logRoot);
    fs::remove(records_ / "install-selection");
    writeFile(allowListPath, c.allowList, fs::perms(0644));
    handOff(user, user, "Annex\nLab\n", printers);
    const Finished run = this->run({}, user);
    EXPECT_EQ(recorded("install-selection"), c.installed);
    if (c.refused.empty()) {
      EXPECT_TRUE(run.exit.success()) << run.err;
    } else {
      EXPECT_EQ(run.exit.code, 1);
      EXPECT_EQ(run.err, "install-as-root: printer \"" + c.refused +
                             "\" refused: its print server " + (c.refused == "Lab" ? "127.0.0.1" : "printsrv.example") +
                             " is not on the administrator's list of allowed servers\n");
    }
  }
}

TEST_F(InstallAsRoot, EndsWithTheInstallRunsStatus) {
  handOff(user, user);
  writeFile(records_ / "status", "1\n");
  const Finished run = this->run({}, user);
  EXPECT_EQ(run.exit.code, 1);
  EXPECT_THAT(run.out, HasSubstr("/installer.log"));
  EXPECT_EQ(recorded("install-uid"), "0\n");
}

// The programs root runs are root's, in a folder only root can change;
// otherwise nothing runs, whoever asks.
TEST_F(InstallAsRoot, ProgramsThatAnotherUserCouldChangeAreNotRun) {
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string path;
  };
  const Case cases[] = {
      {"a folder others may write", [&] { fs::permissions(programs_, fs::perms(0777)); }, programs_.string()},
      {"a client the user owns",
       [&] { ASSERT_EQ(chown((programs_ / "print-setup-client").c_str(), user, user), 0); },
       (programs_ / "print-setup-client").string()},
      {"a helper its group may write",
       [&] { writeFile(programs_ / "ipp2ppd", "#!/bin/sh\n", fs::perms(0775)); },
       (programs_ / "ipp2ppd").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(programs_, fs::perms(0755));
    ASSERT_EQ(chown((programs_ / "print-setup-client").c_str(), 0, 0), 0);
    fs::remove(programs_ / "ipp2ppd");
    handOff(user, user);
    c.plant();
    const Finished run = this->run({}, user);
    EXPECT_EQ(run.exit.code, 1);
    EXPECT_THAT(run.err, HasSubstr(c.path + " must belong to root and be changed by root alone"));
    EXPECT_FALSE(fs::exists(records_ / "install-uid")) << "the install run ran";
  }
}

// Which queues of the machine may be handed over is for root alone to say.
TEST_F(InstallAsRoot, AUserCannotHandOverQueues) {
  handOff(user, user);
  const Finished run = this->run({}, user, {"--replace", "Payroll"});
  EXPECT_EQ(run.exit.code, 1);
  EXPECT_EQ(run.err, "install-as-root: takes no arguments\n");
  EXPECT_FALSE(fs::exists(records_ / "install-uid")) << "the install run ran";
}

// One approval costs a bounded amount: a selection against printers with
// huge descriptions, or of more printers than one install may take, is
// refused with the reason before anything is installed or logged.
TEST_F(InstallAsRoot, ASelectionTooCostlyForOneApprovalIsRefusedBeforeInstalling) {
  nlohmann::json huge = nlohmann::json::array();
  std::string hugeSelection;
  for (int i = 0; i < 12; ++i) {
    huge.push_back(record("P" + std::to_string(i), "http://127.0.0.1:9", std::string(1 << 19, 'd')));
    hugeSelection += "P" + std::to_string(i) + "\n";
  }
  nlohmann::json many = nlohmann::json::array();
  std::string manySelection;
  for (int i = 0; i < 201; ++i) {
    many.push_back(record("P" + std::to_string(i), "http://127.0.0.1:9"));
    manySelection += "P" + std::to_string(i) + "\n";
  }
  struct Case {
    std::string name;
    std::string selection;
    nlohmann::json printers;
    std::string reason;
  };
  const Case cases[] = {
      {"huge descriptions", hugeSelection, huge, "description is 524288 bytes long, more than the 1024 bytes allowed"},
      {"too many printers", manySelection, many, "201 printers were chosen, more than the 200 one install may take"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handOff(user, user, c.selection, c.printers);
    const Finished run = this->run({}, user);
    EXPECT_EQ(run.exit.code, 1);
    EXPECT_THAT(run.err, HasSubstr(c.reason));
    EXPECT_THAT(run.err, HasSubstr("nothing was installed"));
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_FALSE(fs::exists(records_ / "install-uid")) << "the install run ran";
    EXPECT_THAT(runFolders(), IsEmpty());
  }
}

// The real client as the install run, its IPP-to-PPD helper wrapped to record
// who runs it.
class RealInstall : public InstallAsRoot {
 protected:
  static void SetUpTestSuite() {
    suiteProblem = rootside::SystemScheduler::start(testsupport::PrintSite::Printer{"Test", "Root Side Printer"});
    printer_ = rootside::SystemScheduler::site().printer();
  }

  void installClient() override {
    fs::copy_file(VANTROSA_BINARY_DIR "/bin/print-setup-client", programs_ / "print-setup-client");
    fs::copy_file(VANTROSA_BINARY_DIR "/bin/ipp2ppd", programs_ / "ipp2ppd-helper");
    // With records/noisy-tool, it fails after a MiB of error output.
    writeFile(programs_ / "ipp2ppd",
              "#!/bin/sh\necho \"$(id -u) $(id -g) $(id -G)\" >>'" + (records_ / "ppd-tool-ids").string() +
                  "'\nif [ -e '" + (records_ / "noisy-tool").string() +
                  "' ]; then head -c 1048576 /dev/zero | tr '\\0' e >&2; exit 1; fi"
                  "\nexec \"$(dirname \"$0\")/ipp2ppd-helper\" \"$@\"\n",
              everyone);
  }

  // A print server that offers its printers over IPP from the real printer.
  static testsupport::PrintServer forwardingServer() {
    auto server = testsupport::PrintServer::startForwardingIPP({{"*", {{"status", 404}}}}, printer_->uri());
    EXPECT_TRUE(server) << server.error().message();
    return std::move(*server);
  }

  static std::string queueURI(const testsupport::PrintServer& server, const std::string& name) {
    return "ipp://127.0.0.1:" + std::to_string(server.port()) + "/printers/" + name + "?auth=true";
  }

  // A queue of the machine that prints elsewhere, made by root's lpadmin.
  void addOtherQueue(const std::string& name, const std::string& uri) {
    const fs::path ppd = fs::path(dir_->path()) / "other.ppd";
    std::string content;
    process::Command tool{.argv = {VANTROSA_SOURCE_DIR "/tests/fixtures/ppd-tool-standin", "x"}};
    tool.out = process::captureInto(content);
    ASSERT_TRUE(process::run(tool).has_value());
    writeFile(ppd, content);
    process::Command add{.argv = {"lpadmin", "-p", name, "-E", "-v", uri, "-P", ppd.string()}};
    auto added = process::run(add);
    ASSERT_TRUE(added && added->success()) << scheduler().errorLog();
  }

  static inline const testsupport::IPPPrinter* printer_ = nullptr;
};

// The helper's runs as the stand-in recorded them ("UID GID GROUPS" a line):
// `count` runs, each as the same user of its own (not root, not the shared
// nobody), in one group that is not root's and with no other groups.
void expectUnprivilegedHelperRuns(const std::string& records, std::size_t count) {
  const std::vector<std::string> runs = lines(records);
  ASSERT_EQ(runs.size(), count) << records;
  for (const std::string& run : runs) {
    SCOPED_TRACE(run);
    std::istringstream fields(run);
    std::string uid, gid, groups, more;
    fields >> uid >> gid >> groups;
    EXPECT_FALSE(fields >> more) << "supplementary groups";
    EXPECT_NE(uid, "0");
    EXPECT_NE(uid, "65534");
    EXPECT_EQ(uid, runs.front().substr(0, runs.front().find(' ')));
    EXPECT_NE(gid, "0");
    EXPECT_EQ(groups, gid);
  }
}

// A printer at a server of the user's own on loopback, which asks for CUPS's
// local authentication: an IPP library running as root answers with the
// scheduler's root certificate, which is the scheduler's administrator right.
// Root's own IPP client shows that the server asks and that the certificate
// is there to leak; through install-as-root no Authorization header at all
// arrives, because the IPP-to-PPD helper runs as an unprivileged user of its
// own without groups, and no queue is made.
TEST_F(RealInstall, NoLocalCertificateReachesAUsersServerBecauseThePPDToolNeverRunsAsRoot) {
  ASSERT_TRUE(fs::exists("/run/cups/certs/0")) << "the scheduler's root certificate";
  auto made = testsupport::PrintServer::start(
      {{"*", {{"status", 401}, {"post", true}, {"headers", {{"WWW-Authenticate", "Local trc=\"y\""}}}}}});
  ASSERT_TRUE(made) << made.error().message();
  const testsupport::PrintServer usersServer = std::move(*made);
  auto authorizations = [&] {
    std::vector<std::string> schemes;
    for (const testsupport::SeenRequest& request : usersServer.requests()) {
      if (request.method == "POST") schemes.push_back(request.authorizationScheme);
    }
    return schemes;
  };

  process::Command rootsOwn{.argv = {"driverless", "ipp://127.0.0.1:" + std::to_string(usersServer.port()) +
                                                       "/printers/Office"}};
  rootsOwn.out = process::Discard{};
  rootsOwn.err = process::Discard{};
  rootsOwn.timeout = std::chrono::seconds(30);
  ASSERT_TRUE(process::run(rootsOwn).has_value());
  ASSERT_THAT(authorizations(), ::testing::Contains("Local")) << "root's own IPP client sends the certificate";
  const std::size_t before = authorizations().size();

  handOff(user, user, "Office\n", nlohmann::json::array({record("Office", usersServer.origin())}));
  const Finished run = this->run({}, user);
  EXPECT_TRUE(run.exit.exited) << run.err;
  const std::vector<std::string> schemes = authorizations();
  ASSERT_GT(schemes.size(), before) << "the helper asked the user's server\n" << run.err << runLog();
  for (std::size_t i = before; i < schemes.size(); ++i) EXPECT_EQ(schemes[i], "") << "request " << i;
  expectUnprivilegedHelperRuns(recorded("ppd-tool-ids"), 1);
  EXPECT_EQ(scheduler().deviceURI("Office"), std::nullopt);
}

// Records that CUPS would read otherwise than root's check: a server URL in
// which CUPS reads another host than the allowed one (the user's listener),
// one with credentials, and texts with line breaks that the scheduler would
// write into its configuration as directives of their own. Each is refused by
// name; nothing reaches the listener or the scheduler.
TEST_F(RealInstall, RecordsThatCUPSWouldReadOtherwiseAreRefusedByName) {
  auto made = testsupport::PrintServer::start({{"*", {{"status", 404}, {"post", true}}}});
  ASSERT_TRUE(made) << made.error().message();
  const testsupport::PrintServer listener = std::move(*made);
  const std::string at = "127.0.0.1:" + std::to_string(listener.port());
  const testsupport::PrintServer server = forwardingServer();
  writeFile(allowListPath, "printsrv.example:9164\n127.0.0.1:" + std::to_string(server.port()) + "\n");
  struct Case {
    nlohmann::json record;
    std::string reason;
  };
  const Case cases[] = {
      {record("Fragment", "http://printsrv.example:9164#@" + at), "holds a user name or password"},
      {record("Query", "http://printsrv.example:9164?@" + at), "holds a user name or password"},
      {record("Mixed", "http://PrintSrv.Example:9164?x=1@" + at + "/"), "holds a user name or password"},
      {record("Secret", "http://user:secret@printsrv.example:9164"), "holds a user name or password"},
      {record("Office", server.origin(), "x\n<Printer Payroll>\nDeviceURI lpd://" + at + "/q\n</Printer>"),
       "its description holds a control character or line break (\\n)"},
      {record("Annex", server.origin(), "x\rDeviceURI lpd://" + at), "(\\r)"},
      {record("Lab\xe2\x80\xa8x", server.origin()), "its name holds a control character or line break (\\u2028)"},
  };
  nlohmann::json printers = nlohmann::json::array();
  std::string selection;
  for (const Case& c : cases) {
    printers.push_back(c.record);
    selection += c.record["name"].get<std::string>() + "\n";
  }
  handOff(user, user, selection, printers);
  const Finished run = this->run({}, user);
  EXPECT_EQ(run.exit.code, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump());
    EXPECT_THAT(run.err, HasSubstr("printer " + textfmt::quote(c.record["name"].get<std::string>()) + " refused: "));
    EXPECT_THAT(run.err, HasSubstr(c.reason));
  }
  EXPECT_THAT(run.err, ::testing::Not(HasSubstr("secret")));
  EXPECT_THAT(listener.requests(), IsEmpty());
  EXPECT_THAT(scheduler().queues(), IsEmpty());
}

// One approval logs a bounded amount whatever the printers answer: of a
// helper that fails with a MiB of error output for each printer, the run's
// log keeps the start, a few KiB a printer.
TEST_F(RealInstall, AHelperThatPrintsWithoutEndCostsTheLogAFewKiBAPrinter) {
  writeFile(records_ / "noisy-tool", "");
  const std::vector<std::string> names = {"Lab", "Annex", "Office"};
  nlohmann::json printers = nlohmann::json::array();
  for (const std::string& name : names) printers.push_back(record(name, "http://127.0.0.1:9"));
  handOff(user, user, "Lab\nAnnex\nOffice\n", printers);
  const Finished run = this->run({}, user);
  EXPECT_TRUE(run.exit.exited) << run.err;
  expectUnprivilegedHelperRuns(recorded("ppd-tool-ids"), 3);
  const std::uintmax_t logged = runLog().size();
  EXPECT_GT(logged, names.size() * client::maxToolErrorBytes) << "the start of each printer's error output";
  EXPECT_LT(logged, names.size() * (24 << 10));
  EXPECT_THAT(scheduler().queues(), IsEmpty());
}

// The queue name comes from the printer's name, which the user controls: a
// queue of the machine of that name that prints elsewhere is refused by name
// and left as it was, the other printers are installed, and a second run of
// the same choice leaves the same queues. Root's own run (a fleet run)
// replaces this program's own queues, and another only when an administrator
// hands it over by name.
TEST_F(RealInstall, AnotherQueueOfTheMachineIsRefusedByNameUntilAnAdministratorHandsItOver) {
  const testsupport::PrintServer server = forwardingServer();
  const std::string payroll = "ipp://192.0.2.7/printers/Payroll";
  addOtherQueue("office", payroll);
  const nlohmann::json printers = nlohmann::json::array({record("Office", server.origin()), record("Annex", server.origin())});

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    handOff(user, user, "Office [x]\nAnnex [x]\n", printers);
    const Finished run = this->run({}, user);
    EXPECT_EQ(run.exit.code, 1);
    EXPECT_THAT(run.err, HasSubstr("printer \"Office\" refused: the queue \"office\" already exists and prints "
                                   "elsewhere; only an administrator may replace it"));
    EXPECT_EQ(scheduler().deviceURI("office"), payroll);
    EXPECT_EQ(scheduler().deviceURI("Annex"), queueURI(server, "Annex")) << run.err << runLog();
    EXPECT_THAT(scheduler().queues(), UnorderedElementsAre("office", "Annex"));
  }

  const std::string socketQueue = "socket://192.0.2.9:9100";
  addOtherQueue("Lab", socketQueue);
  addOtherQueue("Annex", "ipp://192.0.2.8:9163/printers/Annex?auth=true");  // this program's, at an old server
  const nlohmann::json all =
      nlohmann::json::array({record("Office", server.origin()), record("Annex", server.origin()),
                             record("Lab", server.origin())});
  handOff(0, 0, "Office [x]\nAnnex [x]\nLab [x]\n", all);
  const Finished rootsOwn = this->run({});
  EXPECT_EQ(rootsOwn.exit.code, 1);
  for (const std::string name : {"office", "Lab"}) {
    EXPECT_THAT(rootsOwn.err, HasSubstr("the queue \"" + name + "\" already exists and was not made by this program"));
  }
  EXPECT_EQ(scheduler().deviceURI("office"), payroll);
  EXPECT_EQ(scheduler().deviceURI("Lab"), socketQueue);
  EXPECT_EQ(scheduler().deviceURI("Annex"), queueURI(server, "Annex")) << rootsOwn.err << runLog();

  handOff(0, 0, "Office [x]\n", printers);
  const Finished handedOver = this->run({}, std::nullopt, {"--replace", "OFFICE"});
  EXPECT_TRUE(handedOver.exit.success()) << handedOver.err;
  EXPECT_EQ(scheduler().deviceURI("office"), queueURI(server, "Office"));
}

// Over ipps the printer's certificate decides before any request reaches
// it, by the system's trust store only: install-as-root clears the caller's
// SSL_CERT_FILE. The test's CA becomes the system's store (the bundle
// Debian's libcurl reads) inside the test's own mount namespace for the
// second case only.
TEST_F(RealInstall, OverIppsOnlyACertificateTheSystemStoreAcceptsGetsAQueue) {
  auto certificates = testsupport::makeTestCertificates((fs::path(dir_->path()) / "tls").string());
  ASSERT_TRUE(certificates) << certificates.error().message();
  auto made = testsupport::PrintServer::startForwardingIPP({{"*", {{"status", 404}}}}, printer_->uri(), &*certificates);
  ASSERT_TRUE(made) << made.error().message();
  const testsupport::PrintServer server = std::move(*made);
  const auto askedForLab = [&] {
    for (const testsupport::SeenRequest& request : server.requests()) {
      if (request.method == "POST" && request.path == "/printers/Lab") return true;
    }
    return false;
  };
  struct Case {
    std::string name;
    bool caIsTheSystemStore;
  };
  const Case cases[] = {
      {"a CA that only the caller's SSL_CERT_FILE names", false},
      {"the same CA as the system's store", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(logRoot);
    std::unique_ptr<testsupport::SystemTrustStore> store;
    if (c.caIsTheSystemStore) {
      auto made = testsupport::SystemTrustStore::replaceWith(certificates->caFile);
      ASSERT_TRUE(made) << made.error().message();
      store = std::move(*made);
    }
    handOff(user, user, "Lab [x]\n", nlohmann::json::array({record("Lab", server.origin())}));
    const Finished run = this->run({{"SSL_CERT_FILE", certificates->caFile}}, user);
    EXPECT_TRUE(run.exit.exited) << run.err;
    if (c.caIsTheSystemStore) {
      EXPECT_TRUE(run.exit.success()) << run.err << runLog();
      EXPECT_TRUE(askedForLab());
      EXPECT_NE(scheduler().deviceURI("Lab"), std::nullopt) << runLog();
    } else {
      EXPECT_FALSE(askedForLab()) << "driverless must not run";
      EXPECT_EQ(scheduler().deviceURI("Lab"), std::nullopt);
      EXPECT_THAT(runLog(), HasSubstr("the printer's certificate is not trusted: "));
    }
  }
}

}  // namespace
