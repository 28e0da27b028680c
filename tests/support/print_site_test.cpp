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
#include <vector>

#include <gtest/gtest.h>

#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class StopBy { InputClosed, Terminated };

// Signal 0 delivers nothing and only asks whether the process exists. An error other than ESRCH,
// such as EPERM for another user's process, still means that it is there. The text must begin with
// a number, or std::stoi throws.
bool running(const std::string& pid) { return ::kill(std::stoi(pid), 0) == 0 || errno != ESRCH; }

// How many mounts this mount namespace has at `point` (/proc/self/mountinfo).
int mountsAt(const std::string& point) {
  int count = 0;
  // The mount point is the fifth field: "36 35 0:31 / /run/cups rw" gives /run/cups. The
  // comparison is exact, so a mount below the point does not count, while mounts stacked on the
  // same point count one by one.
  for (const std::string& line : testfiles::lines(testfiles::readFile("/proc/self/mountinfo"))) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    fields >> id >> parent >> device >> root >> mountPoint;
    if (mountPoint == point) ++count;
  }
  return count;
}

class PrintSiteCommand : public ::testing::TestWithParam<StopBy> {};

// Runs the command in a thread, reads its KEY=VALUE lines, checks the parts while they run, stops
// it in the way the parameter says and then checks that the same processes, mount and files are
// gone.
TEST_P(PrintSiteCommand, StartsWhatItIsAskedForAndLeavesNothingOnceStopped) {
  ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr) << "run through ctest (a private mount namespace)";
  // Later checks compare with this count rather than with zero, as the namespace may already have
  // a mount there.
  const int runCupsMountsBefore = mountsAt("/run/cups");
  const testsupport::TempDir dir;
  const fs::path routes = dir.path() / "routes.json";
  testfiles::writeFile(routes, R"({"/servers": {"json": {"servers": ["{{ORIGIN}}"]}}})");

  // Close-on-exec keeps the write end out of the command. If it held a copy itself, its input
  // would never reach the end when the test closes this one.
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  std::mutex mutex;
  std::condition_variable changed;
  std::string printed;
  bool ended = false;
  errors::Result<process::Exit> exit = errors::fail("not run");
  // process::run returns only when the command has ended, so it needs a thread of its own. The
  // mutex guards printed, ended and exit until the join.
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
    // Wakes for READY=1, for an early end of the command, or after 120 seconds. READY=1 is the
    // last line printed, so the other lines are complete once it is seen.
    changed.wait_for(lock, 120s, [&] { return ended || printed.find("READY=1\n") != std::string::npos; });
    for (const std::string& line : testfiles::lines(printed)) {
      // Splits at the first '=', so "CUPSD_PID=412" becomes CUPSD_PID and 412, and a value may
      // itself contain '='. A line without '=' is stored whole as both key and value.
      started[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
  }
  // An if with EXPECT checks, not ASSERT: a return from here would destroy the thread while it is
  // still joinable, which ends the whole test program. The ASSERT lines wait until after the join.
  if (started.contains("READY")) {
    struct stat socket {};
    EXPECT_EQ(::stat(started["CUPS_SOCKET"].c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(mountsAt("/run/cups"), runCupsMountsBefore + 1);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(started["SERVER_ORIGIN"].rfind("https://127.0.0.1:", 0), 0u) << started["SERVER_ORIGIN"];
    EXPECT_TRUE(fs::exists(started["CA_FILE"]));
    EXPECT_TRUE(running(started["CUPSD_PID"]));
    EXPECT_TRUE(running(started["SERVER_PID"]));
  }

  // The signal goes out before the input is closed. The close follows in both cases, and it also
  // ends a command that never reported a PID, so that the join can return.
  if (GetParam() == StopBy::Terminated && started.contains("PID")) ::kill(std::stoi(started["PID"]), SIGTERM);
  ::close(input[1]);
  // From here on the thread is gone, and printed and exit can be read without the lock.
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
                           // Becomes the last part of the test's name, so a failure shows which
                           // way of stopping it was.
                           return info.param == StopBy::InputClosed ? "InputClosed" : "Terminated";
                         });

// The print-site command running in the background with `flags`, its
// standard input a pipe held open until stop(). Which parts it started are
// in `started` once ready() says so.
class BackgroundSite {
 public:
  // Reports no error itself: if the pipe or the command fails, site_ stays empty, ready() returns
  // false and stop() returns nothing.
  explicit BackgroundSite(std::vector<std::string> flags) {
    if (::pipe2(input_, O_CLOEXEC) != 0) return;
    output_ = ::open((dir_.path() / "site.env").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<std::string> argv{VANTROSA_BINARY_DIR "/tests/print-site"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    process::Command command{.argv = argv};
    command.in = process::FdInput{input_[0]};
    command.out = process::FdOutput{output_};
    // Error messages land in the same file, so that `printed` shows why a site did not get ready.
    command.err = process::SameAsStdout{};
    auto started = process::start(command);
    if (started) site_.emplace(std::move(*started));
  }
  // Ends the command also when an ASSERT leaves the test early. After an explicit stop() this does
  // nothing, as the descriptors are -1 and site_ is empty.
  ~BackgroundSite() { stop(); }

  // Waits until the command is ready (true) or has ended (false).
  bool ready() {
    // 1200 rounds with a 100 ms pause give the command about two minutes.
    for (int waited = 0; site_ && waited < 1200; ++waited) {
      printed = testfiles::readFile(dir_.path() / "site.env");
      for (const std::string& line : testfiles::lines(printed)) {
        started[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
      }
      if (started.contains("READY")) return true;
      auto ended = site_->finished();
      // A failed query counts like an ended command, so the loop does not go on waiting for it.
      if (!ended || *ended) return false;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Closes its input and waits for it: how it ended, or nothing when it never started.
  std::optional<process::Exit> stop() {
    // The input must be closed before the wait below: its end is what tells a running site to
    // stop, and wait() would otherwise not return.
    for (int* fd : {&input_[0], &input_[1], &output_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    if (!site_) return std::nullopt;
    auto exit = site_->wait();
    site_.reset();
    // An error from wait() also gives nothing, so callers check has_value() before they look at
    // the exit.
    return exit ? std::optional(*exit) : std::nullopt;
  }

  std::map<std::string, std::string> started;
  std::string printed;

 private:
  testsupport::TempDir dir_;
  int input_[2] = {-1, -1};
  int output_ = -1;
  std::optional<process::Background> site_;
};

// How long `argv` takes to run, after checking that it succeeded.
std::chrono::duration<double> timeRun(std::vector<std::string> argv) {
  std::string output;
  process::Command command{.argv = std::move(argv)};
  command.out = process::captureInto(output);
  command.err = process::SameAsStdout{};
  // The steady clock is not moved by changes of the system time. The measured span includes
  // starting the program, so it is somewhat longer than the request.
  const auto begun = std::chrono::steady_clock::now();
  auto exit = process::run(command);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begun;
  // Does not stop the caller: the time is returned even when the run failed, and the test is
  // marked as failed.
  EXPECT_TRUE(exit && exit->success()) << (exit ? exit->describe() : exit.error().message()) << "\n" << output;
  return took;
}

// A slow print service for a test or a demo that watches progress: the
// server's HTTP API answers after -api-delay, every IPP question to the
// printer behind it after -ipp-delay, each only its own kind.
TEST(PrintSiteSlowServer, EachKindOfRequestWaitsItsOwnDelay) {
  const testsupport::TempDir dir;
  const fs::path routes = dir.path() / "routes.json";
  testfiles::writeFile(routes, R"({"/servers": {"json": {"servers": ["{{ORIGIN}}"]}}})");
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    double apiAtLeast;
    double ippAtLeast;
  };
  const Case cases[] = {
      {"no delay", {}, 0, 0},
      {"a slow API", {"-api-delay", "1.5"}, 1.5, 0},
      {"a slow printer", {"-ipp-delay", "1.5"}, 0, 1.5},
  };
  // Must stay below the 1.5 second delay. A delayed request has to take from 1.5 to under 2.5
  // seconds and an undelayed one under 1.0, so a delay applied to the wrong kind of request fails
  // the upper bound.
  constexpr double slack = 1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> flags{"-routes", routes.string(), "-printer-make", "Test", "-printer-model", "Slow 1"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    BackgroundSite site(flags);
    ASSERT_TRUE(site.ready()) << site.printed;
    const std::string origin = site.started["SERVER_ORIGIN"];

    // With -f curl exits with an error on an HTTP error status, so a quick refusal does not pass
    // as a quick answer.
    const double api = timeRun({"curl", "-fsS", "-o", "/dev/null", origin + "/servers"}).count();
    EXPECT_GE(api, c.apiAtLeast);
    EXPECT_LT(api, c.apiAtLeast + slack);
    // Uses the print server's port, not PRINTER_PORT, so the question goes through the forwarding
    // that -ipp-delay slows down.
    const std::string printerAtServer = "ipp://127.0.0.1:" + site.started["SERVER_PORT"] + "/printers/Slow";
    const double ipp = timeRun({"ipptool", "-T", "20", printerAtServer, "get-printer-attributes.test"}).count();
    EXPECT_GE(ipp, c.ippAtLeast);
    EXPECT_LT(ipp, c.ippAtLeast + slack);

    auto exit = site.stop();
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->success()) << exit->describe();
  }
}

TEST(PrintSiteSlowServer, RefusesADelayThatIsNotSeconds) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
  };
  // Each value meets a different check in parseSeconds: "slow" has no number, "-1" is below zero,
  // "2s" leaves the s unread, and "nan" parses but is not finite.
  const Case cases[] = {
      {"a word", {"-api-delay", "slow"}},
      {"negative", {"-ipp-delay", "-1"}},
      {"a number and more", {"-api-delay", "2s"}},
      {"not a number", {"-ipp-delay", "nan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackgroundSite site(c.flags);
    EXPECT_FALSE(site.ready());
    auto exit = site.stop();
    ASSERT_TRUE(exit.has_value());
    // Status 2 is print-site's answer to bad arguments, given before any part starts; a site that
    // could not start exits with 1.
    EXPECT_TRUE(exit->exited && exit->code == 2) << exit->describe();
  }
}

}  // namespace
