// The print-site command as the scripts use it: it starts the parts it is
// asked for, says where they are, and once told to stop, by either way,
// leaves nothing: no process, no mount, no file.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class StopBy { InputClosed, Terminated };

bool running(const std::string& pid) { return ::kill(std::stoi(pid), 0) == 0 || errno != ESRCH; }

// How many mounts this mount namespace has at `point` (/proc/self/mountinfo).
int mountsAt(const std::string& point) {
  int count = 0;
  for (const std::string& line : testfiles::lines(testfiles::readFile("/proc/self/mountinfo"))) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    fields >> id >> parent >> device >> root >> mountPoint;
    if (mountPoint == point) ++count;
  }
  return count;
}

class PrintSiteCommand : public ::testing::TestWithParam<StopBy> {};

TEST_P(PrintSiteCommand, StartsWhatItIsAskedForAndLeavesNothingOnceStopped) {
  ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr) << "run through ctest (a private mount namespace)";
  const int runCupsMountsBefore = mountsAt("/run/cups");
  const testsupport::TempDir dir;
  const fs::path routes = dir.path() / "routes.json";
  testfiles::writeFile(routes, R"({"/servers": {"json": {"servers": ["{{ORIGIN}}"]}}})");

  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  std::mutex mutex;
  std::condition_variable changed;
  std::string printed;
  bool ended = false;
  errors::Result<process::Exit> exit = errors::fail("not run");
  std::thread site([&] {
    process::Command command{.argv = {VANTROSA_BINARY_DIR "/tests/print-site", "-scheduler", "system", "-https",
                                      "-routes", routes.string()}};
    command.in = process::FdInput{input[0]};
    command.out = process::SinkOutput{[&](std::string_view text) {
      std::lock_guard lock(mutex);
      printed += text;
      changed.notify_all();
      return errors::Status{};
    }};
    auto finished = process::run(command);
    std::lock_guard lock(mutex);
    exit = std::move(finished);
    ended = true;
    changed.notify_all();
  });

  std::map<std::string, std::string> started;
  {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 120s, [&] { return ended || printed.find("READY=1\n") != std::string::npos; });
    for (const std::string& line : testfiles::lines(printed)) {
      started[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
  }
  if (started.contains("READY")) {
    struct stat socket {};
    EXPECT_EQ(::stat(started["CUPS_SOCKET"].c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(mountsAt("/run/cups"), runCupsMountsBefore + 1);
    EXPECT_EQ(started["SERVER_ORIGIN"].rfind("https://127.0.0.1:", 0), 0u) << started["SERVER_ORIGIN"];
    EXPECT_TRUE(fs::exists(started["CA_FILE"]));
    EXPECT_TRUE(running(started["CUPSD_PID"]));
    EXPECT_TRUE(running(started["SERVER_PID"]));
  }

  if (GetParam() == StopBy::Terminated && started.contains("PID")) ::kill(std::stoi(started["PID"]), SIGTERM);
  ::close(input[1]);
  site.join();
  ::close(input[0]);
  ASSERT_TRUE(started.contains("READY")) << printed;
  ASSERT_TRUE(exit.has_value()) << exit.error().message();
  EXPECT_TRUE(exit->success()) << exit->describe();
  EXPECT_FALSE(running(started["CUPSD_PID"]));
  EXPECT_FALSE(running(started["SERVER_PID"]));
  EXPECT_FALSE(fs::exists(started["FOLDER"]));
  EXPECT_EQ(mountsAt("/run/cups"), runCupsMountsBefore) << "the system's socket folder is mounted still";
  EXPECT_FALSE(fs::exists(started["CUPS_ERROR_LOG"]));
}

INSTANTIATE_TEST_SUITE_P(StopWays, PrintSiteCommand, ::testing::Values(StopBy::InputClosed, StopBy::Terminated),
                         [](const ::testing::TestParamInfo<StopBy>& info) {
                           return info.param == StopBy::InputClosed ? "InputClosed" : "Terminated";
                         });

}  // namespace
