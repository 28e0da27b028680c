// The polkit action as `cmake --install` writes it, decided by the real
// polkitd for the real pkexec, with the real pkttyagent asking for the
// administrator's password on a terminal (expect types it). Each run has its
// own cgroup, mount, PID and network namespaces (polkit_action_test.sh):
// private /run, /tmp and /var/log, the test's own users and polkit rules
// bound over the system's, and a login session of uid 1000 made of the files
// and the cgroup that libsystemd reads, so no logind is needed. Nothing of
// the machine is changed, and the namespaces end with each run.
//
// The action asks for the administrator's password at every run in an
// active local session, and refuses, without asking, in an inactive, remote
// or absent one.

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/handoff/paths.hpp"
#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testfiles::readFile;
using testfiles::writeFile;

const std::string actionId = "com.brindlex.vantrosa-print-setup.install";
const std::string actionFile = "share/polkit-1/actions/com.brindlex.vantrosa-print-setup.policy";
const std::string rootSide = "libexec/vantrosa/install-as-root";
// What install-as-root names when it refuses for lack of hand-off files, which
// it can only do once it runs as root: before that it refuses for not being root.
const std::string selectionPath = handoff::selectedPrinterNamesPath;
const std::string adminPassword = "Brindlex-admin-7";
// pkexec's documented status when the caller is not authorized.
constexpr int notAuthorized = 127;
// install-as-root's status when it refuses.
constexpr int refused = 1;
constexpr uid_t userId = 1000;
constexpr uid_t adminId = 1001;
constexpr gid_t adminGroupId = 1002;
const std::string adminGroup = "vantrosa-admins";

struct Need {
  std::string program;
  std::string package;
};

const std::vector<Need> needs = {
    {"/usr/lib/polkit-1/polkitd", "polkitd"},
    {"pkttyagent", "polkitd"},
    {"pkexec", "pkexec"},
    {"dbus-daemon", "dbus-daemon"},
    {"gdbus", "libglib2.0-bin"},
    {"expect", "expect"},
    {"openssl", "openssl"},
    {"unshare", "util-linux"},
    {"setpriv", "util-linux"},
    {"mount", "mount"},
};

std::string missingPrograms() {
  std::string absent;
  for (const Need& need : needs) {
    const bool present = need.program.starts_with('/')
                             ? fs::exists(need.program)
                             : process::lookPath(need.program, process::searchPath()).has_value();
    if (!present) absent += (absent.empty() ? "" : ", ") + need.program + " (package " + need.package + ")";
  }
  return absent;
}

// The session of uid 1000 that polkitd finds for pkexec's caller, as
// polkit_action_test.sh names it.
enum class Session { ActiveLocal, InactiveLocal, ActiveRemote, None };

const char* sessionArgument(Session session) {
  switch (session) {
    case Session::ActiveLocal: return "active";
    case Session::InactiveLocal: return "inactive";
    case Session::ActiveRemote: return "remote";
    case Session::None: return "none";
  }
  return "";
}

// What one run of the namespaces left: how many password prompts the
// terminal showed, the terminal's whole text, and per pkexec run its exit
// status and standard error.
struct PkexecRun {
  std::optional<int> status;
  std::string err;
};

struct Outcome {
  std::optional<int> prompts;
  std::string terminal;
  std::vector<PkexecRun> runs;
};

std::optional<int> readNumber(const fs::path& path) {
  const std::string text = readFile(path);
  if (text.empty() || text.find_first_not_of("0123456789\n") != std::string::npos) return std::nullopt;
  return std::stoi(text);
}

std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
  return count;
}

// The colon-separated fields of a line of /etc/passwd, /etc/group or /etc/shadow.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ':');) result.push_back(field);
  return result;
}

// The machine's cgroup2 hierarchy: /sys/fs/cgroup, or its unified part on a
// machine that still mounts the first version there.
std::optional<fs::path> cgroup2Root() {
  for (const char* candidate : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
    struct statfs info {};
    if (statfs(candidate, &info) == 0 && info.f_type == CGROUP2_SUPER_MAGIC) return fs::path(candidate);
  }
  return std::nullopt;
}

class PolkitAction : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "starts polkitd and plays two users in namespaces of its own";
    const std::string absent = missingPrograms();
    ASSERT_EQ(absent, "") << "missing: " << absent << " (scripts/bootstrap installs them)";
    process::handleTerminationSignals();

    ASSERT_FALSE(scratch_.empty()) << scratchFolder_.error();
    fs::permissions(scratch_, testfiles::everyone);

    installAction();
    if (HasFatalFailure()) return;
    writeUsers();
    if (HasFatalFailure()) return;
    // The only polkit rule: who the administrators are. A rule of the
    // machine's (such as the README's group rule) must not decide here.
    fs::create_directory(scratch_ / "rules");
    fs::create_directory(scratch_ / "no-rules");
    writeFile(scratch_ / "rules/50-admins.rules",
              "polkit.addAdminRule(function (action, subject) {\n"
              "  return [\"unix-group:" + adminGroup + "\"];\n"
              "});\n",
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    for (const char* glue : {"polkit_action_test.sh", "polkit_action_test.exp"}) {
      fs::copy_file(fs::path(VANTROSA_SOURCE_DIR "/rootside") / glue, scratch_ / glue);
      fs::permissions(scratch_ / glue, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    const auto root = cgroup2Root();
    ASSERT_TRUE(root.has_value()) << "no cgroup2 hierarchy under /sys/fs/cgroup";
    cgroup_ = *root / ("vantrosa-polkit-test." + std::to_string(getpid()));
    ASSERT_EQ(mkdir(cgroup_.c_str(), 0755), 0) << cgroup_ << ": " << std::strerror(errno);
  }

  void TearDown() override {
    if (!cgroup_.empty()) removeCgroup();
  }

  // The root side folder's part of `cmake --install`, into a prefix in the
  // scratch folder: the action file with the path of the install-as-root
  // installed beside it.
  void installAction() {
    process::Command install;
    install.argv = {VANTROSA_CMAKE_COMMAND, "-DCMAKE_INSTALL_PREFIX=" + (scratch_ / "prefix").string(), "-P",
                    VANTROSA_BINARY_DIR "/rootside/cmake_install.cmake"};
    std::string output;
    install.out = process::captureInto(output);
    install.err = process::SameAsStdout{};
    install.timeout = std::chrono::minutes(2);
    const auto exit = process::run(install);
    ASSERT_TRUE(exit) << exit.error().message();
    ASSERT_TRUE(exit->success()) << exit->describe() << "\n" << output;
    program_ = scratch_ / "prefix" / rootSide;
    ASSERT_TRUE(fs::exists(program_)) << output;
    ASSERT_THAT(readFile(scratch_ / "prefix" / actionFile),
                HasSubstr("<annotate key=\"org.freedesktop.policykit.exec.path\">" + program_.string() + "<"));
    for (const auto& entry : fs::recursive_directory_iterator(scratch_ / "prefix")) {
      if (entry.is_directory()) fs::permissions(entry.path(), testfiles::everyone);
    }
    fs::permissions(scratch_ / "prefix", testfiles::everyone);
  }

  // The machine's users and groups without any that the test's take the
  // place of, then the user (1000, no password) and the administrator (1001,
  // in the administrators' group), bound over the machine's files inside
  // the namespaces.
  void writeUsers() {
    process::Command hash;
    hash.argv = {"openssl", "passwd", "-6", "-stdin"};
    hash.in = process::DataInput{adminPassword + "\n"};
    std::string adminHash;
    hash.out = process::captureInto(adminHash);
    const auto hashed = process::run(hash);
    ASSERT_TRUE(hashed && hashed->success()) << "openssl passwd failed";
    while (!adminHash.empty() && adminHash.back() == '\n') adminHash.pop_back();

    // A line of the machine's files stays unless its name or id is one of
    // the test's.
    const std::set<std::string> names{"tester", "admin", adminGroup};
    const std::set<std::string> ids{std::to_string(userId), std::to_string(adminId), std::to_string(adminGroupId)};
    const auto keep = [&](const std::string& line, bool hasId) {
      const std::vector<std::string> field = fields(line);
      if (field.empty() || names.contains(field[0])) return false;
      return !hasId || field.size() < 3 || !ids.contains(field[2]);
    };
    std::string passwd;
    std::string group;
    std::string shadow;
    for (const std::string& line : testfiles::lines(readFile("/etc/passwd"))) {
      if (keep(line, true)) passwd += line + "\n";
    }
    for (const std::string& line : testfiles::lines(readFile("/etc/group"))) {
      if (keep(line, true)) group += line + "\n";
    }
    for (const std::string& line : testfiles::lines(readFile("/etc/shadow"))) {
      if (keep(line, false)) shadow += line + "\n";
    }
    passwd += "tester:x:1000:1000::/tmp:/bin/sh\nadmin:x:1001:1001::/tmp:/bin/sh\n";
    group += "tester:x:1000:\nadmin:x:1001:\n" + adminGroup + ":x:1002:admin\n";
    shadow += "tester:!:19000::::::\nadmin:" + adminHash + ":19000::::::\n";

    fs::create_directory(scratch_ / "etc");
    const fs::perms readable =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    writeFile(scratch_ / "etc/passwd", passwd, readable);
    writeFile(scratch_ / "etc/group", group, readable);
    writeFile(scratch_ / "etc/shadow", shadow, fs::perms::owner_read | fs::perms::owner_write);
  }

  // Starts the namespaces with uid 1000 in `session`, runs `pkexec
  // install-as-root` there once per password, the administrator typing the
  // next password at each prompt.
  Outcome run(Session session, const std::vector<std::string>& passwords) {
    const fs::path out = scratch_ / ("run-" + std::to_string(++runs_));
    fs::create_directory(out);
    fs::permissions(out, testfiles::everyone);
    EXPECT_EQ(chown(out.c_str(), userId, userId), 0) << std::strerror(errno);
    std::string passwordList;
    for (const std::string& password : passwords) passwordList += (passwordList.empty() ? "" : ",") + password;

    process::Command command;
    // Killed with this process, whatever ends it: the namespaces go with it.
    command.argv = {"setpriv", "--pdeathsig", "KILL", "--", "sh", (scratch_ / "polkit_action_test.sh").string(),
                    "enter", cgroup_.string(), scratch_.string(), sessionArgument(session), out.string(),
                    program_.string(), std::to_string(passwords.size()), passwordList};
    command.env = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    Outcome outcome;
    command.out = process::captureInto(outcome.terminal);
    command.err = process::SameAsStdout{};
    // Far longer than a run takes on a loaded machine; it only ends a hang.
    command.timeout = std::chrono::minutes(4);
    const auto exit = process::run(command);
    EXPECT_TRUE(exit) << exit.error().message();
    if (exit) {
      EXPECT_TRUE(exit->success()) << exit->describe() << "\n" << outcome.terminal << "\npolkitd:\n"
                                   << readFile(out / "polkitd.log");
    }
    outcome.prompts = readNumber(out / "prompts");
    for (std::size_t i = 1; i <= passwords.size(); ++i) {
      outcome.runs.push_back({readNumber(out / (std::to_string(i) + ".status")),
                              readFile(out / (std::to_string(i) + ".err"))});
    }
    return outcome;
  }

  // The scratch cgroup and the session's below it, once the processes that
  // were in them are gone (the kernel takes a moment to notice).
  void removeCgroup() {
    // Parents before their children, removed in the reverse order.
    std::vector<fs::path> folders{cgroup_};
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(cgroup_, error); !error && it != fs::end(it);
         it.increment(error)) {
      if (it->is_directory()) folders.push_back(it->path());
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (rmdir(it->c_str()) != 0 && errno == EBUSY && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_FALSE(fs::exists(*it)) << "the scratch cgroup " << *it << " is still there";
    }
  }

  // Outside /tmp, which the test's namespaces give a tmpfs of their own.
  testsupport::TempDir scratchFolder_{testsupport::TempDir::Access::Owner, "/var/tmp"};
  fs::path scratch_ = scratchFolder_.path();
  fs::path cgroup_;
  fs::path program_;
  int runs_ = 0;
};

void expectRanAsRoot(const PkexecRun& run) {
  EXPECT_EQ(run.status, refused) << run.err;
  EXPECT_THAT(run.err, HasSubstr(selectionPath));
}

void expectNotRun(const PkexecRun& run) {
  EXPECT_EQ(run.status, notAuthorized) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr(selectionPath)));
}

TEST_F(PolkitAction, AsksForTheAdministratorsPasswordAtEveryRunInAnActiveLocalSession) {
  const Outcome outcome = run(Session::ActiveLocal, {adminPassword, adminPassword});

  // A kept approval would have let the second run through unasked.
  EXPECT_EQ(outcome.prompts, 2) << outcome.terminal;
  // Each prompt was for this action, not pkexec's general one.
  EXPECT_EQ(occurrences(outcome.terminal, actionId), 2u) << outcome.terminal;
  ASSERT_EQ(outcome.runs.size(), 2u);
  for (const PkexecRun& run : outcome.runs) expectRanAsRoot(run);
}

TEST_F(PolkitAction, AWrongPasswordStartsNothing) {
  const Outcome outcome = run(Session::ActiveLocal, {"not-" + adminPassword});

  EXPECT_EQ(outcome.prompts, 1) << outcome.terminal;
  ASSERT_EQ(outcome.runs.size(), 1u);
  expectNotRun(outcome.runs[0]);
}

TEST_F(PolkitAction, RefusesWithoutAskingOutsideAnActiveLocalSession) {
  struct Case {
    const char* name;
    Session session;
  };
  const Case cases[] = {
      // Someone else's desktop is in front: the user's is switched away.
      {"inactive local session", Session::InactiveLocal},
      // Logged in from another host: whoever types is not at the machine.
      {"active remote session", Session::ActiveRemote},
      // No login session at all (a service, a cron job, ssh without logind).
      {"no session", Session::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(c.session, {adminPassword});

    EXPECT_EQ(outcome.prompts, 0) << outcome.terminal;
    EXPECT_EQ(occurrences(outcome.terminal, actionId), 0u) << outcome.terminal;
    ASSERT_EQ(outcome.runs.size(), 1u);
    expectNotRun(outcome.runs[0]);
  }
}

}  // namespace
