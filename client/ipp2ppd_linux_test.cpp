// The IPP-to-PPD helper that ships beside the client on Linux, run as the
// client runs it: its failures. That it describes a real printer is shown by
// the chain test (tests/chain), which has it ask a real IPP printer.

#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/ppd_generator.hpp"
#include "client/ppd_step_user.hpp"
#include "client/test_standins.hpp"
#include "support/fileio/fileio.hpp"
#include "support/process/process.hpp"

namespace client {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string helper = VANTROSA_BINARY_DIR "/bin/ipp2ppd";

struct Ran {
  process::Exit exit;
  std::string out;
  std::string err;
};

Ran runHelper(const std::vector<std::string>& args) {
  Ran ran;
  process::Command command;
  command.argv = {helper};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.out = process::captureInto(ran.out);
  command.err = process::captureInto(ran.err);
  command.timeout = std::chrono::seconds(30);
  const auto exit = process::run(command);
  EXPECT_TRUE(exit.has_value()) << exit.error().message();
  if (exit) ran.exit = *exit;
  return ran;
}

TEST(IppToPpdHelper, FailsWithAReasonOnStandardErrorAndNothingOnStandardOutput) {
  const std::string unverifiable = "not a printer address whose certificate can be checked: ";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {"no argument", {}, 2, "usage: ipp2ppd DEVICE_URI"},
      {"too many arguments", {"ipp://127.0.0.1:1/printers/x", "", "more"}, 2, "usage: ipp2ppd DEVICE_URI"},
      // driverless would take these as its own sub-commands.
      {"a driverless sub-command", {"list", ""}, 2, "not an ipp:// or ipps:// printer address: list"},
      {"an option", {"--help", ""}, 2, "not an ipp:// or ipps:// printer address: --help"},
      {"another scheme", {"http://127.0.0.1:1/printers/x", ""}, 2, "not an ipp:// or ipps:// printer address"},
      {"a scheme alone", {"ipp://", ""}, 2, "not an ipp:// or ipps:// printer address"},
      // Nothing listens on port 1.
      {"an unreachable printer", {"ipp://127.0.0.1:1/printers/Lab", ""}, 1, "Unable to create PPD file"},
      // Over ipps the helper's own TLS connection fails first, and driverless
      // never runs.
      {"an unreachable printer over ipps", {"ipps://127.0.0.1:1/printers/Lab", ""}, 1,
       "cannot open a TLS connection to the printer at 127.0.0.1:1: "},
      // Authorities that CUPS and libcurl would read apart: the certificate
      // checked would not be the one of the printer driverless asks.
      {"user information", {"ipps://printsrv.example@127.0.0.1:1/printers/Lab", ""}, 2, unverifiable},
      {"a fragment mark", {"ipps://127.0.0.1:1#@printsrv.example/printers/Lab", ""}, 2, unverifiable},
      {"a query mark", {"ipps://127.0.0.1:1?x/printers/Lab", ""}, 2, unverifiable},
      {"no host", {"ipps:///printers/Lab", ""}, 2, unverifiable},
      {"a backslash", {"ipps://127.0.0.1:1\\@x/printers/Lab", ""}, 2, unverifiable},
      {"a control character", {"ipps://127.0.0.1:1\t/printers/Lab", ""}, 2, unverifiable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran ran = runHelper(c.args);
    EXPECT_TRUE(ran.exit.exited);
    EXPECT_EQ(ran.exit.code, c.status);
    EXPECT_THAT(ran.out, IsEmpty());
    EXPECT_THAT(ran.err, HasSubstr(c.reason));
  }
}

TEST(IppToPpdHelper, SaysSoWhenDriverlessIsMissing) {
  testing::StandIns standIns;
  standIns.hideSystemPrograms();
  const Ran ran = runHelper({"ipp://127.0.0.1:1/printers/Lab", ""});
  EXPECT_EQ(ran.exit.code, 127);
  EXPECT_THAT(ran.out, IsEmpty());
  EXPECT_THAT(ran.err, HasSubstr("driverless (cups-filters) is not installed"));
}

// --- The step as root runs it: out of reach of every other process ---

// A printer that never answers: the kernel completes the connection of a
// listening socket that is never accepted, and the request waits there. Its
// end resets the connection, and the tool fails at once.
class SilentPrinter {
 public:
  SilentPrinter() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_.get(), 8) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no listening socket");
    }
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }
  void stop() { socket_.reset(); }

 private:
  fileio::UniqueFd socket_;
  int port_ = 0;
};

// The fields of /proc/PID/status that say who a process is.
struct Identity {
  std::vector<long long> uids, gids;
  std::string groups;
  std::string noNewPrivs;
  long long parent = -1;
  long long processGroup = -1;
};

Identity identityOf(pid_t pid) {
  Identity identity;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    const auto colon = line.find(':');
    const std::string key = line.substr(0, colon);
    std::istringstream values(line.substr(colon + 1));
    if (key == "Uid" || key == "Gid") {
      auto& ids = key == "Uid" ? identity.uids : identity.gids;
      for (long long id; values >> id;) ids.push_back(id);
    } else if (key == "Groups") {
      values >> identity.groups;
    } else if (key == "NoNewPrivs") {
      values >> identity.noNewPrivs;
    }
  }
  // The parent and the group are the second and third fields after the
  // command's closing parenthesis.
  const std::string stat = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string state;
  fields >> state >> identity.parent >> identity.processGroup;
  return identity;
}

// The process whose command line holds `marker` and whose program is
// driverless, once there is one.
std::optional<pid_t> findDriverless(const std::string& marker) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string commandLine = testing::readFile(entry.path() / "cmdline");
    std::error_code error;
    const auto program = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && program.filename() == "driverless" && commandLine.find(marker) != std::string::npos) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return std::nullopt;
}

// What one process may do to another: each probe's exit status is 0 when the
// kernel allowed it.
struct Reach {
  bool trace;       // PTRACE_ATTACH
  bool openMemory;  // open /proc/PID/mem
  bool signal;      // kill -0
};

Reach reachOf(uid_t uid, gid_t gid, pid_t target) {
  const std::vector<std::string> as = {"setpriv", "--reuid=" + std::to_string(uid),
                                       "--regid=" + std::to_string(gid), "--clear-groups", "--"};
  auto allowed = [&](std::vector<std::string> probe) {
    process::Command command;
    command.argv = as;
    command.argv.insert(command.argv.end(), probe.begin(), probe.end());
    command.out = process::Discard{};
    command.err = process::Discard{};
    const auto exit = process::run(command);
    EXPECT_TRUE(exit.has_value());
    return exit && exit->success();
  };
  const std::string pid = std::to_string(target);
  return Reach{
      // Debian's interpreter: a version manager's shim under root's home is out
      // of the other users' reach.
      allowed({"/usr/bin/python3", "-c",
               "import ctypes, sys\n"
               "libc = ctypes.CDLL(None, use_errno=True)\n"
               "sys.exit(0 if libc.ptrace(16, int(sys.argv[1]), 0, 0) == 0 else 1)",
               pid}),
      allowed({"sh", "-c", "exec 3<\"/proc/$1/mem\"", "sh", pid}),
      allowed({"kill", "-0", pid}),
  };
}

// Runs the real helper the way root's install run does, against a printer
// that never answers, and while it waits calls `check` for driverless and
// for the helper that started it, with the helper's process id.
void whileTheStepWaits(const std::function<void(pid_t process, pid_t helper)>& check) {
  // The step's user must reach the helper: a copy in a folder everyone may
  // enter, wherever the build is.
  testsupport::TempDir dir{client::testing::everyoneWrites};
  const auto copy = dir.path() / "ipp2ppd";
  std::filesystem::copy_file(helper, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);

  SilentPrinter printer;
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(printer.port()) + "/printers/Waiting";
  std::optional<errors::Result<process::Exit>> stepExit;
  std::thread step([&] {
    process::Command command;
    command.argv = toolCommand(copy.string(), {uri, ""});
    command.out = process::Discard{};
    command.err = process::Discard{};
    command.timeout = std::chrono::minutes(2);
    stepExit = process::run(command);
  });
  std::optional<pid_t> pid;
  for (int tries = 0; tries < 600 && !pid; ++tries) {
    pid = findDriverless(uri);
    if (!pid) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (pid) {
    const auto helperPid = static_cast<pid_t>(identityOf(*pid).parent);
    {
      SCOPED_TRACE("driverless");
      check(*pid, helperPid);
    }
    {
      SCOPED_TRACE("the helper");
      check(helperPid, helperPid);
    }
    // A probe that did attach left the step stopped: let it end.
    ::kill(*pid, SIGCONT);
    ::kill(helperPid, SIGCONT);
  }
  printer.stop();
  step.join();
  ASSERT_TRUE(pid.has_value()) << "driverless never started for " << uri;
  ASSERT_TRUE(stepExit.has_value() && stepExit->has_value());
  EXPECT_FALSE((*stepExit)->success()) << "the printer never answered";
}

// The step runs as `packaged` when given, else as fresh ids, without
// groups or a way to gain privileges, in a process group of its own (the
// helper's), and no other process can trace it, open its memory or (of
// another uid) signal it.
void expectOutOfReach(pid_t pid, pid_t helper, const std::optional<PPDStepIds>& packaged) {
  const Identity step = identityOf(pid);
  ASSERT_EQ(step.uids.size(), 4u);
  ASSERT_EQ(step.gids.size(), 4u);
  const uid_t stepUid = static_cast<uid_t>(step.uids[0]);
  const gid_t stepGid = static_cast<gid_t>(step.gids[1]);
  EXPECT_NE(stepUid, 0u);
  EXPECT_NE(stepUid, 65534u) << "not nobody, whom other processes share";
  EXPECT_THAT(step.uids, ::testing::Each(step.uids[0]));
  if (packaged) {
    EXPECT_EQ(stepUid, packaged->uid);
    EXPECT_EQ(stepGid, packaged->gid);
  } else {
    EXPECT_GE(stepUid, 0x80000000u) << "a fresh id";
  }
  EXPECT_EQ(step.groups, "");
  EXPECT_EQ(step.noNewPrivs, "1");
  EXPECT_EQ(step.processGroup, static_cast<long long>(helper)) << "a process group of its own";
  EXPECT_NE(step.processGroup, static_cast<long long>(::getpgrp()));

  struct Case {
    std::string who;
    uid_t uid;
    gid_t gid;
    Reach expected;
  };
  const Case cases[] = {
      {"nobody", 65534, 65534, {false, false, false}},
      {"another unprivileged user", 4242, 4242, {false, false, false}},
      // Its own uid may signal it (the kernel allows that to any process
      // of a uid); it may not attach to it or open its memory.
      {"a process of the step's own uid", stepUid, stepGid, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const Reach reach = reachOf(c.uid, c.gid, pid);
    EXPECT_EQ(reach.trace, c.expected.trace);
    EXPECT_EQ(reach.openMemory, c.expected.openMemory);
    EXPECT_EQ(reach.signal, c.expected.signal);
  }
}

TEST(PPDStepAsRoot, WithoutThePackagesUserFreshIdsKeepTheStepOutOfEveryOtherProcesssReach) {
  if (geteuid() != 0) GTEST_SKIP() << "the step changes user only when the client runs as root";
  if (packagedPPDStepIds()) GTEST_SKIP() << "this machine has the package's user " << ppdStepUser;
  whileTheStepWaits([](pid_t pid, pid_t helper) { expectOutOfReach(pid, helper, std::nullopt); });
}

// /etc as an overlay of its own in a mount namespace of this process's own,
// so that the package's postinst may add its user without touching the
// machine's accounts; the overlay goes with the object.
class PrivateAccounts {
 public:
  PrivateAccounts() {
    // The overlay's own folders on a tmpfs: /tmp may itself be an overlay,
    // which cannot hold another's upper folder.
    const std::string upper = (dir_.path() / "upper").string();
    const std::string work = (dir_.path() / "work").string();
    const std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "mode=0700") != 0) return;
    scratchMounted_ = true;
    std::filesystem::create_directory(upper);
    std::filesystem::create_directory(work);
    mounted_ = ::mount("overlay", "/etc", "overlay", 0, options.c_str()) == 0;
  }
  ~PrivateAccounts() {
    if (mounted_) ::umount2("/etc", MNT_DETACH);
    if (scratchMounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  PrivateAccounts(const PrivateAccounts&) = delete;
  PrivateAccounts& operator=(const PrivateAccounts&) = delete;
  bool mounted() const { return mounted_; }

 private:
  testsupport::TempDir dir_{client::testing::everyoneWrites};
  bool scratchMounted_ = false;
  bool mounted_ = false;
};

TEST(PPDStepAsRoot, AsThePackagesUserOnceItsPostinstMadeItTheStepIsOutOfEveryOtherProcesssReach) {
  if (geteuid() != 0) GTEST_SKIP() << "the step changes user only when the client runs as root";
  PrivateAccounts accounts;
  ASSERT_TRUE(accounts.mounted()) << std::strerror(errno);
  process::Command postinst;
  postinst.argv = {VANTROSA_SOURCE_DIR "/packaging/debian/postinst", "configure"};
  const auto configured = process::run(postinst);
  ASSERT_TRUE(configured && configured->success());
  const auto packaged = packagedPPDStepIds();
  ASSERT_TRUE(packaged.has_value()) << "the postinst made no user " << ppdStepUser;
  whileTheStepWaits([&](pid_t pid, pid_t helper) { expectOutOfReach(pid, helper, packaged); });
}

TEST(PPDStepAsRoot, ProbesReachAnOrdinaryProcessOfTheSameUid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play the users";
  // The control for the test above: the same probes do reach a process of
  // their own uid that runs as every ordinary program does.
  const auto ids = freshPPDStepIds();
  ASSERT_TRUE(ids.has_value());
  testsupport::TempDir dir{client::testing::everyoneWrites};
  const auto pidFile = dir.path() / "pid";
  std::thread ordinary([&] {
    process::Command command;
    command.argv = {"setpriv", "--reuid=" + std::to_string(ids->uid), "--regid=" + std::to_string(ids->gid),
                    "--clear-groups", "--", "sh", "-c", "echo $$ >\"$1.new\" && mv \"$1.new\" \"$1\" && exec sleep 300",
                    "sh", pidFile.string()};
    command.timeout = std::chrono::minutes(2);
    (void)process::run(command);  // the test ends the sleeper itself; how it ended tells nothing
  });
  for (int tries = 0; tries < 600 && !std::filesystem::exists(pidFile); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::filesystem::exists(pidFile));
  const pid_t pid = static_cast<pid_t>(std::stol(testing::readFile(pidFile)));
  const Reach reach = reachOf(ids->uid, ids->gid, pid);
  EXPECT_TRUE(reach.trace);
  EXPECT_TRUE(reach.openMemory);
  EXPECT_TRUE(reach.signal);
  ::kill(pid, SIGKILL);
  ordinary.join();
}

TEST(PPDStepAsRoot, FreshIdsBelongToNoAccountGroupOrProcess) {
  for (int draw = 0; draw < 20; ++draw) {
    const auto ids = freshPPDStepIds();
    ASSERT_TRUE(ids.has_value());
    SCOPED_TRACE(ids->uid);
    EXPECT_EQ(ids->uid, ids->gid);
    EXPECT_GE(ids->uid, 0x80000000u);
    EXPECT_NE(ids->uid, static_cast<uid_t>(-1));
    EXPECT_EQ(::getpwuid(ids->uid), nullptr);
    EXPECT_EQ(::getgrgid(ids->gid), nullptr);
  }
}

}  // namespace
}  // namespace client
