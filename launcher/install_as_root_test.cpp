// install-as-root, the root side of the install run: what it hands the
// install run (a recording stand-in), where it writes, and which hand-off
// files it accepts. It runs as root here, directly or through a stand-in
// pkexec installed set-user-ID root, with users played by setpriv. Runs
// under a private /tmp and /var/log.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/root_side_test_support.hpp"
#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/print_server_fixture.hpp"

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

const std::string selectionPath = "/tmp/installer-selected-printer-names.txt";
const std::string printersPath = "/tmp/installer-printers.json";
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

struct Finished {
  process::Exit exit;
  std::string out;
  std::string err;
};

std::string varLogProblem;

class InstallAsRoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { varLogProblem = rootside::usePrivateVarLog(); }

  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "plays root and two users";
    ASSERT_EQ(varLogProblem, "");
    fs::remove_all(logRoot);
    for (const std::string& path : {selectionPath, printersPath}) fs::remove(path);
    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir_.emplace(std::move(*made));
    const fs::path top = dir_->path();

    const fs::path programs = top / "prefix/libexec/vantrosa";
    fs::create_directories(programs);
    rootSide_ = programs / "install-as-root";
    fs::copy_file(VANTROSA_SOURCE_DIR "/launcher/install-as-root.sh", rootSide_);
    fs::copy_file(VANTROSA_BINARY_DIR "/bin/vantrosa-handoff", programs / "vantrosa-handoff");
    records_ = top / "records";
    fs::create_directory(records_);
    writeFile(programs / "print-setup-client", rootside::recordingClient("/nonexistent", records_), everyone);
    fs::create_directory(top / "bin");
    pkexec_ = top / "bin/pkexec";
    fs::copy_file(VANTROSA_BINARY_DIR "/tests/pkexec_standin", pkexec_);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (entry.is_directory() || entry.path() == rootSide_) fs::permissions(entry.path(), everyone);
    }
    fs::permissions(top, everyone);
    fs::permissions(records_, fs::perms::all);
    ASSERT_EQ(chmod(pkexec_.c_str(), 04755), 0);
  }

  // Hand-off files as `owner` left them.
  static void handOff(uid_t selectionOwner, uid_t printersOwner) {
    writeFile(selectionPath, "Annex [Building B]\n", fs::perms(0644));
    writeFile(printersPath, "null", fs::perms(0644));
    ASSERT_EQ(chown(selectionPath.c_str(), selectionOwner, selectionOwner), 0);
    ASSERT_EQ(chown(printersPath.c_str(), printersOwner, printersOwner), 0);
  }

  // Runs install-as-root as root with `env` only, or through the stand-in
  // pkexec as `caller` when one is given.
  Finished run(const std::map<std::string, std::string>& env, std::optional<uid_t> caller = std::nullopt) {
    std::vector<std::string> argv;
    if (caller) {
      argv = {"setpriv", "--reuid=" + std::to_string(*caller), "--regid=" + std::to_string(*caller),
              "--clear-groups", pkexec_.string()};
    }
    argv.push_back(rootSide_.string());
    std::vector<std::string> environment = {"PATH=" + (fs::path(dir_->path()) / "bin").string() + ":/usr/bin:/bin"};
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    Finished finished;
    process::Command command{.argv = argv, .env = environment};
    command.out = process::captureInto(finished.out);
    command.err = process::captureInto(finished.err);
    command.timeout = std::chrono::seconds(60);
    auto exit = process::run(command);
    EXPECT_TRUE(exit.has_value()) << exit.error().message();
    if (exit) finished.exit = *exit;
    return finished;
  }

  std::string record(const std::string& name) const { return readFile(records_ / name); }

  // The run folders under /var/log/vantrosa-print-setup.
  static std::vector<fs::path> runFolders() {
    std::vector<fs::path> folders;
    if (!fs::is_directory(fs::symlink_status(logRoot))) return folders;
    for (const auto& entry : fs::directory_iterator(logRoot)) folders.push_back(entry.path());
    return folders;
  }

  std::optional<testsupport::TempDir> dir_;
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
    EXPECT_THAT(lines(record("install-environment")),
                UnorderedElementsAre(systemPath, "LANG=C.UTF-8", "TMPDIR=" + work.string()));
    EXPECT_EQ(record("install-uid"), "0\n");
    EXPECT_EQ(record("install-folder"), work.string() + "\n");
    if (c.caller) {
      // What the caller handed pkexec, to show that the session was there to leak.
      EXPECT_THAT(lines(readFile(pkexec_.string() + ".environment")), ::testing::Contains("DISPLAY=:99"));
    }
  }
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
  for (const fs::path& link : {fs::path(logRoot) / "20990101-000000.AAAA", work / "installer.log"}) {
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

// The selection and the printers come only from the user who asked, or root:
// another user's file, a link or anything but a regular file means that
// nothing is installed, and the message says which file and whose it is.
TEST_F(InstallAsRoot, HandOffFilesOfAnotherUserOrOfTheWrongKindInstallNothing) {
  const std::string link = "/tmp/the-users-own-selection";
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string message;
  };
  const Case cases[] = {
      {"another user's selection", [] { handOff(otherUser, user); },
       selectionPath + " belongs to nobody (uid 65534), not to uid 4242 who asked for the install, nor to root; "
                       "nothing was installed"},
      {"another user's printers file", [] { handOff(user, otherUser); },
       printersPath + " belongs to nobody (uid 65534), not to uid 4242 who asked for the install, nor to root; "
                      "nothing was installed"},
      {"a selection that is a link to the user's own file",
       [&] {
         handOff(user, user);
         fs::rename(selectionPath, link);
         fs::create_symlink(link, selectionPath);
         ASSERT_EQ(lchown(selectionPath.c_str(), user, user), 0);
       },
       selectionPath + " is a symbolic link, not a regular file; nothing was installed"},
      {"a printers file that is a named pipe",
       [] {
         handOff(user, user);
         fs::remove(printersPath);
         ASSERT_EQ(mkfifo(printersPath.c_str(), 0644), 0);
         ASSERT_EQ(chown(printersPath.c_str(), user, user), 0);
       },
       printersPath + " is a fifo, not a regular file; nothing was installed"},
      {"no selection", [] {
         handOff(user, user);
         fs::remove(selectionPath);
       },
       selectionPath + " is missing; nothing was installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : {selectionPath, printersPath, link}) fs::remove(path);
    c.plant();
    const Finished run = this->run({}, user);
    EXPECT_EQ(run.exit.code, 1);
    EXPECT_EQ(run.err, "install-as-root: " + c.message + "\n");
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_FALSE(fs::exists(records_ / "install-uid")) << "the install run ran";
    EXPECT_THAT(runFolders(), IsEmpty());
  }
}

TEST_F(InstallAsRoot, EndsWithTheInstallRunsStatus) {
  handOff(user, user);
  writeFile(records_ / "status", "1\n");
  const Finished run = this->run({}, user);
  EXPECT_EQ(run.exit.code, 1);
  EXPECT_THAT(run.out, HasSubstr("/installer.log"));
  EXPECT_EQ(record("install-uid"), "0\n");
}

}  // namespace
