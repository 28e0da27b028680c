// The built queue-names program: the fields it writes for each line, and
// with --queues whether a private scheduler has each printer's queue.

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process/process.hpp"
#include "tests/cups/cups_scheduler.hpp"

namespace {

using namespace std::string_literals;

const std::string kProgram = VANTROSA_BINARY_DIR "/bin/queue-names";

struct Ran {
  process::Exit exit;
  std::string out;
  std::string err;
};

Ran run(const std::vector<std::string>& args, const std::string& input) {
  Ran ran;
  std::vector<std::string> argv{kProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  const process::Command command{
      .argv = argv,
      .env = std::nullopt,
      .in = process::DataInput{input},
      .out = process::captureInto(ran.out),
      .err = process::captureInto(ran.err),
      .timeout = std::chrono::seconds(30),
  };
  const auto exit = process::run(command);
  EXPECT_TRUE(exit.has_value()) << exit.error().message();
  if (exit) ran.exit = *exit;
  return ran;
}

std::string namesOf(const std::string& input) {
  const Ran ran = run({}, input);
  EXPECT_TRUE(ran.exit.success()) << ran.err;
  return ran.out;
}

TEST(QueueNames, WritesLineNameAndQueueForEveryLineThatNamesAPrinter) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"Front Desk (Colour) [Level 2]\n", "Front Desk (Colour) [Level 2]\0Front Desk (Colour)\0Front_Desk__Colour_\0"s},
      {"Room [2] [Front desk]", "Room [2] [Front desk]\0Room [2]\0Room_[2]\0"s},
      {"Lab [Main [west]]\r\n", "Lab [Main [west]]\0Lab\0Lab\0"s},
      {"[Front desk]\n\n   \nOffice\n", "Office\0Office\0Office\0"s},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(namesOf(c.input), c.expected);
  }
}

// A printer's queue counts when the scheduler has a queue of that name;
// a name that reads as an option ("-l") is a name like any other.
TEST(QueueNames, QueuesSaysWhichPrintersTheSchedulerHasAQueueFor) {
  if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
  auto scheduler = cupstest::Scheduler::start();
  ASSERT_TRUE(scheduler.has_value()) << scheduler.error().message();
  auto added = process::run({.argv = {"lpadmin", "-h", (*scheduler)->server(), "-p", "Front_Desk__Colour_", "-v",
                                      "ipp://127.0.0.1:9/printers/Front", "-E"},
                             .err = process::Discard{}});
  ASSERT_TRUE(added.has_value() && added->success());

  setenv("CUPS_SERVER", (*scheduler)->server().c_str(), 1);
  const Ran ran = run({"--queues"}, "Front Desk (Colour) [Level 2]\n-l [Lists]\n\nLab [Basement]\n");
  EXPECT_TRUE(ran.exit.success()) << ran.err;
  EXPECT_EQ(ran.out, "Front Desk (Colour)\0yes\0-l\0no\0Lab\0no\0"s);

  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  const Ran unreachable = run({"--queues"}, "Lab [Basement]\n");
  unsetenv("CUPS_SERVER");
  EXPECT_EQ(unreachable.exit.code, 1);
  EXPECT_EQ(unreachable.out, "");
  EXPECT_TRUE(unreachable.err.starts_with("queue-names: cannot list the print queues: ")) << unreachable.err;
}

}  // namespace
