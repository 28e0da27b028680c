#include "support/cupsqueues/cupsqueues.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "support/process/process.hpp"
#include "tests/cups/cups_scheduler.hpp"

namespace cupsqueues {
namespace {

using ::testing::UnorderedElementsAre;

TEST(Find, MatchesNamesAsTheSchedulerDoes) {
  const std::vector<Queue> queues{{"Office", "ipp://a/printers/Office"}, {"Lab_2", ""}};
  struct Case {
    std::string_view name;
    const Queue* found;
  };
  const Case cases[] = {
      {"Office", &queues[0]},
      {"office", &queues[0]},
      {"OFFICE", &queues[0]},
      {"Lab_2", &queues[1]},
      {"Offic", nullptr},
      {"Office ", nullptr},
      {"", nullptr},
      {"-l", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Find(queues, c.name), c.found);
  }
}

class SchedulerQueues : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
    auto started = cupstest::Scheduler::start();
    ASSERT_TRUE(started.has_value()) << started.error().message();
    scheduler = std::move(*started);
    scheduler->exportServer();
  }
  void TearDown() override { unsetenv("CUPS_SERVER"); }

  void addQueue(const std::string& name, const std::string& uri) {
    auto added = process::run({.argv = {"lpadmin", "-p", name, "-v", uri, "-E"}, .err = process::Discard{}});
    ASSERT_TRUE(added.has_value() && added->success()) << "lpadmin -p " << name;
  }

  std::unique_ptr<cupstest::Scheduler> scheduler;
};

TEST_F(SchedulerQueues, NoQueuesIsAnEmptyList) {
  auto queues = List();
  ASSERT_TRUE(queues.has_value()) << queues.error().message();
  EXPECT_TRUE(queues->empty());
}

TEST_F(SchedulerQueues, ListsEveryQueueWithItsDeviceUri) {
  addQueue("Front_Desk", "ipps://print.example:9164/printers/Front%20Desk?auth=true");
  addQueue("Office", "ipp://10.0.0.9/ipp/print");
  auto queues = List();
  ASSERT_TRUE(queues.has_value()) << queues.error().message();
  EXPECT_THAT(*queues, UnorderedElementsAre(
                           Queue{"Front_Desk", "ipps://print.example:9164/printers/Front%20Desk?auth=true"},
                           Queue{"Office", "ipp://10.0.0.9/ipp/print"}));
}

// Nothing listens where the library looks: a port that nothing serves, a
// socket path without a socket, and the port of a real cupsd that has
// stopped. Each is told apart by the sentinel, whatever the library's words.
TEST(SchedulerUnreachable, IsTheSentinelNotAnEmptyList) {
  struct Case {
    const char* what;
    std::function<std::string()> server;  // CUPS_SERVER
  };
  const Case cases[] = {
      {"a closed port", [] { return std::string("127.0.0.1:1"); }},
      {"an absent socket", [] { return std::string("/nonexistent/cups.sock"); }},
      {"a stopped cupsd",
       [] {
         if (geteuid() != 0) return std::string("127.0.0.1:1");
         auto started = cupstest::Scheduler::start();
         EXPECT_TRUE(started.has_value()) << started.error().message();
         // The scheduler stops as it goes out of scope here.
         return started ? (*started)->server() : std::string("127.0.0.1:1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("CUPS_SERVER", c.server().c_str(), 1);
    auto queues = List();
    unsetenv("CUPS_SERVER");
    ASSERT_FALSE(queues.has_value());
    EXPECT_TRUE(queues.error().is(ErrSchedulerUnreachable)) << queues.error().message();
    EXPECT_THAT(queues.error().message(), ::testing::StartsWith("cannot list the print queues: "));
  }
}

}  // namespace
}  // namespace cupsqueues
