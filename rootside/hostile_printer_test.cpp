// A hostile printer against the whole shipped install path, attacked from
// outside: a printer behind the print server announces a make and model that
// ends driverless's quoted value and adds lines of its own to the PPD, a
// filter line that runs foomatic-rip and the command line it runs. Had root
// installed that PPD, every job on the queue would run the command as lp.
// install-as-root runs as root through a stand-in pkexec for a user, with the
// real client and its real IPP-to-PPD helper (driverless), against a private
// cupsd at the system's socket, in a private /run, /var/log and /tmp: the
// printer is refused, no queue exists, the run's log says why, and printing
// to it runs nothing.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rootside/root_side_test_support.hpp"
#include "support/handoff/paths.hpp"
#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/print_server_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using rootside::logRoot;
using testfiles::everyone;
using testfiles::readFile;
using testfiles::writeFile;

const std::string selectionPath = handoff::selectedPrinterNamesPath;
const std::string printersPath = handoff::printerDataPath;
constexpr uid_t user = 4242;  // the user who asks (an id with no name)

class HostilePrinter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suiteProblem_ = rootside::SystemScheduler::start(); }
  static void TearDownTestSuite() { rootside::SystemScheduler::stop(); }

  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "plays root and a user";
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr) << "run through ctest (a private /tmp)";
    ASSERT_EQ(suiteProblem_, "");
    scheduler().removeAllQueues();
    fs::remove_all(logRoot);
    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir_.emplace(std::move(*made));
    const fs::path top = dir_->path();

    // The shipped programs, laid out as installed.
    const fs::path programs = top / "prefix/libexec/vantrosa";
    fs::create_directories(programs);
    rootSide_ = programs / "install-as-root";
    fs::copy_file(VANTROSA_BINARY_DIR "/tests/install-as-root/install-as-root", rootSide_);
    fs::copy_file(VANTROSA_BINARY_DIR "/bin/print-setup-client", programs / "print-setup-client");
    fs::copy_file(VANTROSA_BINARY_DIR "/bin/ipp2ppd", programs / "ipp2ppd");
    fs::create_directory(top / "bin");
    pkexec_ = top / "bin/pkexec";
    fs::copy_file(VANTROSA_BINARY_DIR "/tests/pkexec_standin", pkexec_);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (entry.is_directory() || entry.path().parent_path() == programs) fs::permissions(entry.path(), everyone);
    }
    fs::permissions(top, everyone);
    ASSERT_EQ(chmod(pkexec_.c_str(), 04755), 0);

    // Where the printer's command would leave its mark: a folder lp may
    // write, as the filter runs as lp.
    markers_ = top / "markers";
    fs::create_directory(markers_);
    fs::permissions(markers_, fs::perms::all);
  }

  static cupstest::Scheduler& scheduler() { return rootside::SystemScheduler::scheduler(); }

  // The user's choice of one printer of `server`.
  static void handOff(const std::string& name, const testsupport::PrintServer& server) {
    const nlohmann::json printers = nlohmann::json::array(
        {{{"name", name}, {"description", "x"}, {"authMode", "standalone-none"}, {"serverURL", server.origin()}}});
    writeFile(selectionPath, name + "\n", fs::perms(0644));
    writeFile(printersPath, printers.dump(), fs::perms(0644));
    ASSERT_EQ(chown(selectionPath.c_str(), user, user), 0);
    ASSERT_EQ(chown(printersPath.c_str(), user, user), 0);
  }

  // install-as-root through the stand-in pkexec, for the user.
  process::Exit installAsUser(std::string& err) {
    process::Command command{
        .argv = {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user), "--clear-groups",
                 pkexec_.string(), rootSide_.string()},
        .env = std::vector<std::string>{"PATH=" + (fs::path(dir_->path()) / "bin").string() + ":/usr/bin:/bin"}};
    command.out = process::Discard{};
    command.err = process::captureInto(err);
    command.timeout = std::chrono::seconds(120);
    auto exit = process::run(command);
    EXPECT_TRUE(exit.has_value()) << exit.error().message();
    return exit ? *exit : process::Exit{};
  }

  // The run's installer.log (one run folder per run).
  static std::string runLog() {
    std::string log;
    if (!fs::is_directory(fs::symlink_status(logRoot))) return log;
    for (const auto& folder : fs::directory_iterator(logRoot)) log += readFile(folder.path() / "installer.log");
    return log;
  }

  // Sends a small PDF to `queue` as root would, so that a filter line of the
  // queue's PPD would run; true when the job was taken.
  static bool printTo(const std::string& queue, const fs::path& folder) {
    const fs::path document = folder / "page.pdf";
    writeFile(document, "%PDF-1.1\n%%EOF\n", fs::perms(0644));
    process::Command lp{.argv = {"lp", "-d", queue, document.string()}};
    lp.out = process::Discard{};
    lp.err = process::Discard{};
    lp.timeout = std::chrono::seconds(30);
    auto exit = process::run(lp);
    return exit && exit->success();
  }

  static inline std::string suiteProblem_;
  std::optional<testsupport::TempDir> dir_;
  fs::path rootSide_;
  fs::path pkexec_;
  fs::path markers_;
};

TEST_F(HostilePrinter, ThatWritesLinesIntoItsPPDIsRefusedAndGetsNoQueue) {
  const fs::path marker = markers_ / "ran";
  const std::string command = "touch " + marker.string();
  struct Case {
    std::string name;
    std::string makeAndModel;
    std::string why;  // the keyword the log names
  };
  const Case cases[] = {
      {"the quote closed and foomatic's command line added",
       "Evil\"\n*FoomaticRIPCommandLine: \"" + command +
           "\"\n*cupsFilter2: \"application/pdf application/vnd.cups-postscript 0 foomatic-rip\"\n*%",
       "*FoomaticRIPCommandLine"},
      {"the same with CR line ends",
       "Evil\"\r*FoomaticRIPCommandLine: \"" + command +
           "\"\r*cupsFilter2: \"application/pdf application/vnd.cups-postscript 0 foomatic-rip\"\r*%",
       "*FoomaticRIPCommandLine"},
      {"a filter line alone",
       "Evil\"\n*cupsFilter2: \"application/pdf application/vnd.cups-postscript 0 foomatic-rip\"\n*%",
       "*cupsFilter2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto printer = testsupport::HostileIPPPrinter::start(c.makeAndModel);
    ASSERT_TRUE(printer) << printer.error().message();
    auto made = testsupport::PrintServer::startForwardingIPP({{"*", {{"status", 404}}}}, printer->uri());
    ASSERT_TRUE(made) << made.error().message();
    const testsupport::PrintServer server = std::move(*made);
    fs::remove_all(logRoot);

    handOff("Hostile", server);
    std::string err;
    const process::Exit exit = installAsUser(err);
    EXPECT_TRUE(exit.exited) << err;
    const std::string log = runLog();
    EXPECT_THAT(log, HasSubstr("Could not configure printer Hostile: ")) << err;
    EXPECT_THAT(log, HasSubstr("is refused: line ")) << log;
    EXPECT_THAT(log, HasSubstr(c.why)) << log;
    EXPECT_THAT(scheduler().queues(), IsEmpty()) << log;

    EXPECT_FALSE(printTo("Hostile", dir_->path()));
    EXPECT_FALSE(fs::exists(marker));
  }
}

// The same path with an honest printer behind the same stand-in: the gate
// lets driverless's PPD through and the queue is made, so the refusals above
// are the gate's and nothing else's.
TEST_F(HostilePrinter, AnHonestPrinterOfTheSameKindGetsItsQueue) {
  auto printer = testsupport::HostileIPPPrinter::start("Brindlex Vantrosa 500");
  ASSERT_TRUE(printer) << printer.error().message();
  auto made = testsupport::PrintServer::startForwardingIPP({{"*", {{"status", 404}}}}, printer->uri());
  ASSERT_TRUE(made) << made.error().message();
  const testsupport::PrintServer server = std::move(*made);

  handOff("Honest", server);
  std::string err;
  const process::Exit exit = installAsUser(err);
  EXPECT_TRUE(exit.success()) << err << runLog();
  const std::optional<std::string> uri = scheduler().deviceURI("Honest");
  ASSERT_TRUE(uri.has_value()) << err << runLog();
  EXPECT_THAT(*uri, ::testing::StartsWith("ipp://127.0.0.1:" + std::to_string(server.port()) + "/printers/Honest"));
  // The launcher shows the outcome: the run as root tries no dialog, so a
  // run that worked logs no error.
  EXPECT_THAT(runLog(), ::testing::Not(::testing::HasSubstr("ERROR: "))) << runLog();
}

}  // namespace
