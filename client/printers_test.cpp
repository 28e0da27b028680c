#include "client/printers.hpp"

#include <chrono>
#include <filesystem>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/captured_log.hpp"
#include "client/test_standins.hpp"
#include "tests/cups/cups_scheduler.hpp"

namespace client {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Key;
using ::testing::Contains;
using ::testing::Not;
using ::testing::Pair;

const std::string& standInTool = testing::standInTool();

// A small valid PPD as lpadmin wants it.
std::string standInPPD(const std::filesystem::path& where) {
  const std::string command = "'" + standInTool + "' > '" + where.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return where.string();
}

TEST(RequiresAuthentication, IsFalseOnlyForTheExactStandaloneMode) {
  struct Case {
    std::string authMode;
    bool required;
  };
  const Case cases[] = {
      {"standalone-none", false}, {"Standalone-none", true}, {"STANDALONE-NONE", true},
      {" standalone-none", true}, {"standalone-none ", true}, {"", true},
      {"user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.authMode + "\"");
    EXPECT_EQ(requiresAuthentication(c.authMode), c.required);
  }
}

TEST(LpadminArguments, ListsEveryValueAsOneArgumentInOrder) {
  struct Case {
    std::string label;
    std::string serverURL, name, location, ppdPath;
    bool requireAuth;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"credentials asked for",
       "https://192.0.2.10:9164", "Front Desk (Colour)", "Level 2, by the lifts", "/tmp/t/vantrosa-client.42.ppd", true,
       {"-p", "Front_Desk__Colour_", "-D", "Front Desk (Colour)", "-E", "-v",
        "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true", "-L", "Level 2, by the lifts", "-P",
        "/tmp/t/vantrosa-client.42.ppd", "-o", "printer-is-shared=false", "-o",
        "auth-info-required=username,password"}},
      {"no credentials",
       "https://192.0.2.10:9164", "Front Desk (Colour)", "Level 2, by the lifts", "/tmp/t/vantrosa-client.42.ppd", false,
       {"-p", "Front_Desk__Colour_", "-D", "Front Desk (Colour)", "-E", "-v",
        "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true", "-L", "Level 2, by the lifts", "-P",
        "/tmp/t/vantrosa-client.42.ppd", "-o", "printer-is-shared=false"}},
      {"empty texts stay arguments",
       "http://h", "", "", "/p.ppd", false,
       {"-p", "", "-D", "", "-E", "-v", "ipp://h/printers/?auth=true", "-L", "", "-P", "/p.ppd", "-o",
        "printer-is-shared=false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(lpadminArguments(c.serverURL, c.name, c.location, c.ppdPath, c.requireAuth), c.arguments);
  }
}

// One private cupsd for the whole suite; every test starts with no queues.
class QueueCreation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = cupstest::Scheduler::start();
    ASSERT_TRUE(started.has_value()) << started.error().message();
    scheduler = std::move(*started).release();
    scheduler->exportServer();
  }
  static void TearDownTestSuite() {
    delete scheduler;
    scheduler = nullptr;
    unsetenv("CUPS_SERVER");
  }

  void SetUp() override {
    ASSERT_NE(scheduler, nullptr);
    scheduler->removeAllQueues();
    testing::useStandInTool(tmp, calls);
  }
  void TearDown() override { testing::forgetStandInTool(); }

  bool tmpIsEmpty() const { return std::filesystem::is_empty(tmp); }

  static cupstest::Scheduler* scheduler;
  testsupport::TempDir dir{client::testing::everyoneWrites};
  std::filesystem::path tmp = dir.path() / "tmp";
  std::filesystem::path calls = dir.path() / "calls";
  const PPDGenerator generator{standInTool, 10s};
  testing::CapturedLog log;
};

cupstest::Scheduler* QueueCreation::scheduler = nullptr;

TEST_F(QueueCreation, AddPrinterToCUPSCreatesTheQueueAsAsked) {
  const std::string ppd = standInPPD(dir.path() / "given.ppd");
  auto added = addPrinterToCUPS("https://192.0.2.10:9164/", "Front Desk (Colour)", "Level 2, by the lifts", ppd, true);
  ASSERT_TRUE(added.has_value()) << added.error().message();

  EXPECT_EQ(scheduler->deviceURI("Front_Desk__Colour_"),
            "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true");
  auto options = scheduler->queueOptions("Front_Desk__Colour_");
  ASSERT_TRUE(options.has_value());
  EXPECT_THAT(*options, Contains(Pair("printer-info", "Front Desk (Colour)")));
  EXPECT_THAT(*options, Contains(Pair("printer-location", "Level 2, by the lifts")));
  EXPECT_THAT(*options, Contains(Pair("printer-is-shared", "false")));
  EXPECT_THAT(*options, Contains(Pair("printer-is-accepting-jobs", "true")));
  EXPECT_THAT(*options, Contains(Pair("auth-info-required", "username,password")));
  EXPECT_TRUE(std::filesystem::exists(ppd)) << "the caller's PPD is the caller's to remove";

  EXPECT_EQ(log.withoutSources(),
            "SUPPORT: Adding printer with URL=ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true, "
            "name=Front_Desk__Colour_, location=Level 2, by the lifts, requireAuth=true\n"
            "DEV: Calling lpadmin: [-p Front_Desk__Colour_ -D Front Desk (Colour) -E -v "
            "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true -L Level 2, by the lifts -P " +
                ppd + " -o printer-is-shared=false -o auth-info-required=username,password]\n");
}

TEST_F(QueueCreation, AddPrinterToCUPSAsksNoCredentialsOfAStandalonePrinter) {
  const std::string ppd = standInPPD(dir.path() / "given.ppd");
  ASSERT_TRUE(addPrinterToCUPS("http://192.0.2.10:9163", "Lab", "Basement", ppd, false).has_value());
  EXPECT_EQ(scheduler->deviceURI("Lab"), "ipp://192.0.2.10:9163/printers/Lab?auth=true");
  auto options = scheduler->queueOptions("Lab");
  ASSERT_TRUE(options.has_value());
  EXPECT_THAT(*options, Not(Contains(Key("auth-info-required"))));
  EXPECT_THAT(*options, Contains(Pair("printer-is-shared", "false")));
}

TEST_F(QueueCreation, AddPrinterToCUPSReportsTheStatusOfARefusedName) {
  const std::string ppd = standInPPD(dir.path() / "given.ppd");
  for (const std::string name : {"Floor 2/East", "Room #4"}) {
    SCOPED_TRACE(name);
    auto added = addPrinterToCUPS("https://192.0.2.10:9164", name, "", ppd, true);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().message(), "exit status 1");
  }
  EXPECT_THAT(scheduler->queues(), ::testing::IsEmpty());
}

TEST_F(QueueCreation, AddPrinterToCUPSReportsAMissingLpadmin) {
  const std::string ppd = standInPPD(dir.path() / "given.ppd");
  testing::StandIns standIns;
  standIns.hideSystemPrograms();
  auto added = addPrinterToCUPS("https://192.0.2.10:9164", "Lab", "", ppd, true);
  ASSERT_FALSE(added.has_value());
  EXPECT_THAT(added.error().message(), HasSubstr("lpadmin"));
}

TEST_F(QueueCreation, AddPrinterRunsTheWholeSequenceAndRemovesThePPD) {
  std::vector<std::string> toolArguments = {"placeholder", ""};
  const vantrosa::PrinterJSON printer{"Front Desk (Colour)", "Level 2, by the lifts", "user", "https://192.0.2.10:9164/"};
  auto added = addPrinter(printer.ServerURL, generator, toolArguments, printer);
  ASSERT_TRUE(added.has_value()) << added.error().message();

  EXPECT_EQ(toolArguments,
            (std::vector<std::string>{"ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29", ""}));
  EXPECT_EQ(testing::readFile(calls),
            "argc: 2\narg: ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29\narg: \n");
  auto options = scheduler->queueOptions("Front_Desk__Colour_");
  ASSERT_TRUE(options.has_value());
  // The tool's placeholder model reached CUPS renamed.
  EXPECT_THAT(*options, Contains(Pair("printer-make-and-model", "Vantrosa-AirPrint")));
  EXPECT_THAT(*options, Contains(Pair("auth-info-required", "username,password")));
  EXPECT_TRUE(tmpIsEmpty());

  const std::string text = log.withoutSources();
  EXPECT_THAT(text, HasSubstr("DEV: Calling \"" + standInTool +
                              "\": [ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29 ]\n"
                              "DEV: Generated PPD for \"Front Desk (Colour)\": " + tmp.string() + "/vantrosa-client."));
  EXPECT_THAT(text, HasSubstr("SUPPORT: Adding printer with URL="));
  EXPECT_THAT(text, HasSubstr("DEV: Calling lpadmin: [-p Front_Desk__Colour_ "));
}

TEST_F(QueueCreation, AddPrinterUpdatesAnExistingQueue) {
  std::vector<std::string> toolArguments = {"", ""};
  vantrosa::PrinterJSON printer{"Lab", "Basement", "standalone-none", "https://192.0.2.10:9164"};
  ASSERT_TRUE(addPrinter(printer.ServerURL, generator, toolArguments, printer).has_value());
  printer.Description = "Second floor";
  ASSERT_TRUE(addPrinter(printer.ServerURL, generator, toolArguments, printer).has_value());
  EXPECT_THAT(scheduler->queueOptions("Lab").value_or(std::map<std::string, std::string>{}),
              Contains(Pair("printer-location", "Second floor")));
  EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(QueueCreation, AddPrinterRemovesThePPDWhenLpadminRefuses) {
  std::vector<std::string> toolArguments = {"", ""};
  const vantrosa::PrinterJSON printer{"Room #4", "", "user", "https://192.0.2.10:9164"};
  auto added = addPrinter(printer.ServerURL, generator, toolArguments, printer);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().message(), "exit status 1");
  EXPECT_EQ(toolArguments.front(), "ipps://192.0.2.10:9164/printers/Room%20%234");
  EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(QueueCreation, AddPrinterStopsBeforeTheToolWithoutAServerURL) {
  std::vector<std::string> toolArguments = {"", ""};
  const vantrosa::PrinterJSON printer{};
  EXPECT_FALSE(addPrinter(printer.ServerURL, generator, toolArguments, printer).has_value());
  EXPECT_FALSE(std::filesystem::exists(calls));
  EXPECT_TRUE(tmpIsEmpty());
  EXPECT_EQ(log.text(), "");
}

TEST_F(QueueCreation, AddPrinterStopsBeforeLpadminWhenTheToolFails) {
  setenv("PPD_TOOL_STANDIN_MODE", "fail", 1);
  std::vector<std::string> toolArguments = {"", ""};
  const vantrosa::PrinterJSON printer{"Lab", "Basement", "user", "https://192.0.2.10:9164"};
  auto added = addPrinter(printer.ServerURL, generator, toolArguments, printer);
  ASSERT_FALSE(added.has_value());
  EXPECT_THAT(added.error().message(), HasSubstr("failed: exit status 3; stderr: ERROR"));
  EXPECT_THAT(scheduler->queues(), ::testing::IsEmpty());
  EXPECT_THAT(log.text(), Not(HasSubstr("lpadmin")));
  // The failed Generate leaves its empty file; nobody removes it.
  ASSERT_FALSE(tmpIsEmpty());
  EXPECT_EQ(std::filesystem::file_size(std::filesystem::directory_iterator(tmp)->path()), 0u);
}

}  // namespace
}  // namespace client
