#include "client/commandline/host_port.hpp"

#include <gtest/gtest.h>

namespace commandline {
namespace {

TEST(SplitCommandLineHostPort, AtTheLastUnderscore) {
  struct Case {
    std::string hostPort, host, port;
  };
  const Case cases[] = {
      {"10.1.2.3_9163", "10.1.2.3", "9163"}, {"a_b_c", "a_b", "c"}, {"h_", "h", ""}, {"h", "h", ""},
      {"_9163", "", "9163"},                 {"", "", ""},          {"_", "", ""},  {"h_abc", "h", "abc"},
      {"h_99999999", "h", "99999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostPort);
    EXPECT_EQ(splitCommandLineHostPort(c.hostPort), (HostPort{c.host, c.port}));
  }
}

TEST(SplitImageHostPort, SplitsAtTheLastUnderscore) {
  struct Case {
    std::string hostPort;
    HostPort expected;
  };
  const Case cases[] = {
      {"a_b_c", {"a_b", "c"}},
      {"H_", {"H_", ""}},
      {"H", {"H", ""}},
      {"_9164", {"", "9164"}},
      {"10.0.0.7_9443", {"10.0.0.7", "9443"}},
      {"", {"", ""}},
      {"_", {"_", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostPort);
    EXPECT_EQ(splitImageHostPort(c.hostPort), c.expected);
  }
}

// The two rules part only where host_port ends in an underscore.
TEST(HostPortRules, DifferOnlyForATrailingUnderscore) {
  struct Case {
    std::string hostPort;
    HostPort commandLine;
    HostPort image;
  };
  const Case cases[] = {
      {"h_", {"h", ""}, {"h_", ""}},
      {"_", {"", ""}, {"_", ""}},
      {"a_b_", {"a_b", ""}, {"a_b_", ""}},
      {"h__", {"h_", ""}, {"h__", ""}},
      {"h_9163", {"h", "9163"}, {"h", "9163"}},
      {"h", {"h", ""}, {"h", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostPort);
    EXPECT_EQ(splitCommandLineHostPort(c.hostPort), c.commandLine);
    EXPECT_EQ(splitImageHostPort(c.hostPort), c.image);
  }
}

}  // namespace
}  // namespace commandline
