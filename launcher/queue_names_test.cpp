// The built queue-names program: the fields it writes for each line.

#include <string>

#include <gtest/gtest.h>

#include "support/process/process.hpp"

namespace {

const std::string kProgram = VANTROSA_BINARY_DIR "/bin/queue-names";

std::string namesOf(const std::string& input) {
  std::string out;
  const process::Command command{
      .argv = {kProgram},
      .env = std::nullopt,
      .in = process::DataInput{input},
      .out = process::captureInto(out),
      .err = process::Inherit{},
      .timeout = std::nullopt,
  };
  const auto ran = process::run(command);
  EXPECT_TRUE(ran && ran->success()) << (ran ? "exit status" : ran.error().message());
  return out;
}

TEST(QueueNames, WritesLineNameAndQueueForEveryLineThatNamesAPrinter) {
  using namespace std::string_literals;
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

}  // namespace
