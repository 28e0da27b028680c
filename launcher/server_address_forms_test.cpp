/*
 * Checks readServerAddress through tables of typed text: the forms it turns into a host_port and a
 * plain HTTP flag, and those it refuses. A refusal is checked in two halves, the sentence a person
 * reads and the technical cause kept behind it. Blank input has a test of its own, because it
 * returns before any parsing and gets another sentence.
 */
#include "launcher/server_address_forms.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ReadServerAddress, TakesTheFormsPeopleTypeAsTheClientsHostPort) {
  struct Case {
    std::string typed;
    std::string hostPort;
    bool plainHttp;
  };
  const Case cases[] = {
      {"printsrv.example", "printsrv.example", false},
      {"printsrv.example:9164", "printsrv.example_9164", false},
      {"printsrv.example_9164", "printsrv.example_9164", false},
      {"  printsrv.example:9164\n", "printsrv.example_9164", false},
      {"PrintSrv.Example:9163", "PrintSrv.Example_9163", false},
      {"10.0.0.7:9163", "10.0.0.7_9163", false},
      {"[::1]:9164", "[::1]_9164", false},
      {"[::1]_9164", "[::1]_9164", false},
      {"[::1]", "[::1]", false},
      {"print_srv:9164", "print_srv_9164", false},
      {"https://printsrv.example:9164", "printsrv.example_9164", false},
      {"https://printsrv.example:9164/", "printsrv.example_9164", false},
      {"HTTPS://printsrv.example", "printsrv.example", false},
      {"http://printsrv.example:9163", "printsrv.example_9163", true},
      {"http://printsrv.example", "printsrv.example", true},
      {"http://[::1]:9163/", "[::1]_9163", true},
      {"https://print_srv", "print_srv_9164", false},
      {"http://print_srv/", "print_srv_9163", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto address = fleet::readServerAddress(c.typed);
    // Ends the test at the first refused row, since the lines below read the value.
    ASSERT_TRUE(address) << address.error().message();
    EXPECT_EQ(address->hostPort, c.hostPort);
    EXPECT_EQ(address->plainHttp, c.plainHttp);
  }
}

TEST(ReadServerAddress, RefusesWhatTheClientWouldNotReachAsWrittenWithOnePlainSentence) {
  struct Case {
    std::string typed;
    std::string cause;  // in the technical reason kept for the log
  };
  const Case cases[] = {
      {"printsrv.example:port", "is not a print server's address: parse"},
      {"printsrv.example:99999", "is not a print server's address: parse"},
      {"printsrv.example:9164:9164", "brackets"},
      {"::1", "brackets"},
      {"[::1", "brackets"},
      {"[::1]9164", "brackets"},
      {"https://printsrv.example:9164/servers", "only a host and its port"},
      {"https://printsrv.example:9164?x=1", "only a host and its port"},
      {"https://printsrv.example:9164#top", "only a host and its port"},
      {"https://user@printsrv.example:9164", "only a host and its port go in it"},
      {"ftp://printsrv.example", "is not a print server's address"},
      {"printsrv example", "is not a print server's address"},
      {"-useSSL=false", "is not a host name"},
      {":9164", "names no host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto address = fleet::readServerAddress(c.typed);
    ASSERT_FALSE(address);
    EXPECT_THAT(address.error().message(), StartsWith("\""));
    EXPECT_THAT(address.error().message(), HasSubstr("is not a print server's address. Type its host name"));
    // The parser's wording belongs in the cause and must not leak into the sentence.
    EXPECT_THAT(address.error().message(), ::testing::Not(HasSubstr("parse")));
    ASSERT_NE(address.error().cause(), nullptr);
    EXPECT_THAT(address.error().cause()->message(), HasSubstr(c.cause));
  }
}

TEST(ReadServerAddress, SaysWhatToTypeWhenNothingWasTyped) {
  // Both are empty once trimmed, so there is no typed text to quote.
  for (const std::string typed : {"", "   "}) {
    const auto address = fleet::readServerAddress(typed);
    ASSERT_FALSE(address);
    EXPECT_THAT(address.error().message(), HasSubstr("for example printsrv.example"));
  }
}

}  // namespace
