// The IPP-to-PPD helper that ships beside the client on Linux, run as the
// client runs it: its failures. That it describes a real printer is shown by
// the chain test (tests/chain), which has it ask a real IPP printer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/test_standins.hpp"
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
      {"an unreachable printer over ipps", {"ipps://127.0.0.1:1/printers/Lab", ""}, 1, "Unable to create PPD file"},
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
  // The shell itself is started by its full path from the helper's first line.
  testing::StandIns standIns;
  standIns.hideSystemPrograms();
  const Ran ran = runHelper({"ipp://127.0.0.1:1/printers/Lab", ""});
  EXPECT_EQ(ran.exit.code, 127);
  EXPECT_THAT(ran.out, IsEmpty());
  EXPECT_THAT(ran.err, HasSubstr("driverless (cups-filters) is not installed"));
}

}  // namespace
}  // namespace client
