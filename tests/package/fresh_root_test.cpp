// The Debian package as apt installs it on a Debian 12 system that has
// nothing else, the way piuparts checks packages: a fresh root made with
// mmdebstrap from the package registry, the package installed there with
// what it depends on, the launcher listing the printers of a print server on
// loopback (the root shares this machine's network), the PPD step's system
// user that the package creates, and a purge that leaves none of the
// package's files behind.
//
// Needs root (mmdebstrap, chroot) and the registry; without the registry it
// is skipped. Everything runs in a mount namespace of the test's own, with
// the root on a tmpfs there: whichever way the test ends, the mounts and the
// root go with it.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/print_server_fixture.hpp"
#include "tests/support/run_captured.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testfiles::lines;

const std::string packageName = "vantrosa-print-setup";
const std::string packageInRoot = "/tmp/" + packageName + ".deb";

using testsupport::Finished;

Finished run(const std::vector<std::string>& argv, process::Input in = process::NullInput{},
             std::chrono::seconds timeout = std::chrono::seconds(600)) {
  process::Command command;
  command.argv = argv;
  command.in = std::move(in);
  command.timeout = timeout;
  return testsupport::runCaptured(command, testsupport::ErrorOutput::Apart);
}

// A shell command line inside the root, as root with a clean environment.
Finished inRoot(const fs::path& root, const std::string& script, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {"chroot",
                                   root.string(),
                                   "/usr/bin/env",
                                   "-i",
                                   "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                   "HOME=/root",
                                   "LANG=C.UTF-8",
                                   "DEBIAN_FRONTEND=noninteractive",
                                   "/bin/sh",
                                   "-c",
                                   script,
                                   "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

// The colon-separated fields of a passwd or group line, empty ones kept.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t colon; (colon = line.find(':', start)) != std::string::npos; start = colon + 1) {
    result.push_back(line.substr(start, colon - start));
  }
  result.push_back(line.substr(start));
  return result;
}

// What apt says when it cannot reach the package registry.
bool registryUnreachable(const std::string& output) {
  static constexpr std::array signs = {"Could not resolve", "Temporary failure resolving", "Failed to fetch",
                                       "Could not connect", "Unable to connect", "Network is unreachable",
                                       "Connection timed out"};
  return std::ranges::any_of(signs, [&](const char* sign) { return output.find(sign) != std::string::npos; });
}

// The Debian package of this build, made with cpack in `dir`.
fs::path buildPackage(const fs::path& dir, std::string& failure) {
  const Finished built = run({VANTROSA_CPACK_COMMAND, "-G", "DEB", "-B", (dir / "out").string(), "--config",
                              VANTROSA_BINARY_DIR "/CPackConfig.cmake"});
  if (built.exit.success()) {
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
      if (entry.path().extension() == ".deb") return entry.path();
    }
  }
  failure = "cpack failed (" + built.exit.describe() + "):\n" + built.all();
  return {};
}

// The files that hold this machine's apt sources, in apt's order: its
// sources.list, then the one-line (.list) and deb822 (.sources) files of
// sources.list.d. mmdebstrap reads each by its ending. Where they are depends
// on how the machine was made: a root made by mmdebstrap has them under
// sources.list.d with names of its own.
std::vector<std::string> aptSourceFiles() {
  std::vector<std::string> files;
  if (fs::is_regular_file("/etc/apt/sources.list") && fs::file_size("/etc/apt/sources.list") > 0) {
    files.push_back("/etc/apt/sources.list");
  }
  std::vector<std::string> parts;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/etc/apt/sources.list.d", ignored)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".list" || extension == ".sources")) {
      parts.push_back(entry.path().string());
    }
  }
  std::sort(parts.begin(), parts.end());
  files.insert(files.end(), parts.begin(), parts.end());
  return files;
}

TEST(FreshDebianRoot, InstallsThePackageListsThePrintersAndPurgesEveryFile) {
  ASSERT_EQ(geteuid(), 0u) << "this test needs root: mmdebstrap and chroot";
  // Mounts made from here on stay in this process's own namespace and end
  // with it.
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);

  auto dir = testsupport::TempDir::make();
  ASSERT_TRUE(dir) << dir.error().message();
  const fs::path top = dir->path();
  std::string failure;
  const fs::path package = buildPackage(top, failure);
  ASSERT_FALSE(package.empty()) << failure;

  const fs::path root = top / "root";
  fs::create_directory(root);
  ASSERT_EQ(mount("tmpfs", root.c_str(), "tmpfs", 0, "size=3g,mode=0755"), 0) << std::strerror(errno);

  const auto started = std::chrono::steady_clock::now();
  // The machine's own apt sources, so the root comes from the same registry.
  const std::vector<std::string> sources = aptSourceFiles();
  ASSERT_FALSE(sources.empty()) << "this machine has no apt sources in /etc/apt";
  std::vector<std::string> mmdebstrap{"mmdebstrap", "--variant=apt", "--quiet", "bookworm", root.string()};
  mmdebstrap.insert(mmdebstrap.end(), sources.begin(), sources.end());
  const Finished made = run(mmdebstrap);
  if (!made.exit.success() && registryUnreachable(made.all())) {
    GTEST_SKIP() << "the package registry cannot be reached, so no fresh root can be made:\n" << made.all();
  }
  ASSERT_TRUE(made.exit.success()) << "mmdebstrap (" << made.exit.describe() << "):\n" << made.all();
  const auto rootMade = std::chrono::steady_clock::now();

  ASSERT_EQ(mount("proc", (root / "proc").c_str(), "proc", 0, nullptr), 0) << std::strerror(errno);
  fs::copy_file("/etc/resolv.conf", root / "etc/resolv.conf", fs::copy_options::overwrite_existing);
  fs::copy_file(package, root / packageInRoot.substr(1));

  const Finished installed =
      inRoot(root, "apt-get update -q && apt-get install -y -q --no-install-recommends \"$1\"", {packageInRoot});
  ASSERT_TRUE(installed.exit.success()) << "apt-get install (" << installed.exit.describe() << "):\n"
                                        << installed.all();
  const auto packageInstalled = std::chrono::steady_clock::now();

  // The PPD step's own system user, with a group of its own that has no
  // members, no home and no login; configuring the package again (an
  // upgrade, a reinstall) leaves it as it was.
  const Finished user = inRoot(root, "getent passwd vantrosa-ppd && getent group vantrosa-ppd");
  ASSERT_TRUE(user.exit.success()) << "no user vantrosa-ppd:\n" << user.all();
  const std::vector<std::string> entries = lines(user.out);
  ASSERT_EQ(entries.size(), 2u) << user.out;
  const std::vector<std::string> account = fields(entries[0]);
  const std::vector<std::string> group = fields(entries[1]);
  ASSERT_EQ(account.size(), 7u) << entries[0];
  ASSERT_EQ(group.size(), 4u) << entries[1];
  const int uid = std::stoi(account[2]);
  EXPECT_GE(uid, 100) << "a system user";
  EXPECT_LE(uid, 999) << "a system user";
  EXPECT_EQ(account[3], group[2]) << "its own group is its primary group";
  EXPECT_EQ(account[5], "/nonexistent");
  EXPECT_EQ(account[6], "/usr/sbin/nologin");
  EXPECT_EQ(group[3], "") << "no members";
  const Finished reconfigured =
      inRoot(root, "/var/lib/dpkg/info/\"$1\".postinst configure && getent passwd vantrosa-ppd && "
                   "getent group vantrosa-ppd",
             {packageName});
  EXPECT_TRUE(reconfigured.exit.success()) << reconfigured.all();
  EXPECT_EQ(reconfigured.out, user.out);

  auto server = testsupport::PrintServer::start({
      {"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
      {"/printers",
       {{"json",
         {
             {{"name", "Lab"}, {"description", "Basement"}, {"authMode", "standalone-none"}},
             {{"name", "Annex"}, {"description", "Building B"}, {"authMode", "standalone-none"}},
         }}}},
  });
  ASSERT_TRUE(server) << server.error().message();
  const std::string hostPort = "127.0.0.1_" + std::to_string(server->port());
  const Finished listed = inRoot(root, "exec vantrosa-print-setup --list --http \"$1\"", {hostPort});
  EXPECT_TRUE(listed.exit.success()) << listed.exit.describe() << ":\n" << listed.all();
  EXPECT_THAT(lines(listed.out), ElementsAre("Annex [Building B]", "Lab [Basement]")) << listed.err;

  const Finished files = inRoot(root, "dpkg -L \"$1\"", {packageName});
  ASSERT_TRUE(files.exit.success()) << files.all();
  ASSERT_THAT(lines(files.out), ::testing::Contains("/usr/bin/vantrosa-print-setup"));
  const Finished purged = inRoot(root, "apt-get purge -y -q \"$1\"", {packageName});
  ASSERT_TRUE(purged.exit.success()) << "apt-get purge (" << purged.exit.describe() << "):\n" << purged.all();
  // What is still there, apart from folders that other packages own too.
  std::vector<std::string> paths = lines(files.out);
  std::erase(paths, "/.");
  const Finished left = inRoot(root,
                               "for path; do\n"
                               "  [ -e \"$path\" ] || [ -L \"$path\" ] || continue\n"
                               "  [ -d \"$path\" ] && [ ! -L \"$path\" ] && dpkg -S \"$path\" >/dev/null 2>&1 && continue\n"
                               "  echo \"$path\"\n"
                               "done",
                               paths);
  ASSERT_TRUE(left.exit.success()) << left.all();
  EXPECT_THAT(lines(left.out), IsEmpty()) << "left behind by apt-get purge";
  // Debian keeps a package's system user on purge: it owns no file.
  EXPECT_TRUE(inRoot(root, "getent passwd vantrosa-ppd").exit.success());

  const auto seconds = [](auto from, auto to) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
  };
  RecordProperty("fresh_root_seconds", seconds(started, rootMade));
  RecordProperty("install_seconds", seconds(rootMade, packageInstalled));
  std::cout << "fresh root: " << seconds(started, rootMade) << " s, apt-get install: "
            << seconds(rootMade, packageInstalled) << " s, total: " << seconds(started, std::chrono::steady_clock::now())
            << " s\n";
}

}  // namespace
