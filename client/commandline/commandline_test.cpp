#include "client/commandline/commandline.hpp"

#include <ctime>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/bxlog/bxlog.hpp"
#include "support/flags/flags.hpp"

namespace commandline {
namespace {

using Args = std::vector<std::string>;

int currentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

std::string expectedUsage(const std::string& base) {
  return "Brindlex Vantrosa Client, " VANTROSA_TEST_TARGET ", Build#: 836\n"
         "Copyright (c) 2019-" + std::to_string(currentYear()) + " Brindlex. All rights reserved.\n"
         "\n"
         "Usage: " + base + " [options] host_port\n"
         "options:\n"
         "  -fetch\n"
         "    \tfetch printer list from server and write to file\n"
         "  -useSSL\n"
         "    \tuse secure connection (default true)\n";
}

const std::string kSharedUsage =
    "Usage of /usr/local/bin/print-setup-client:\n"
    "  -bxlog.dev\n    \tShortcut to enabled dev level flag\n"
    "  -bxlog.level string\n    \tFlag level (error, support, dev, none)\n"
    "  -bxlog.timestamps\n    \tForce timestamps to be output\n";

// Runs Parse as the process would, with the given arguments after the
// program path; captures both destinations and the logging flags' values.
class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logger package registers the logging flags on the shared set.
    bxlog::Default();
    resetLogFlags();
    flags::CommandLine().SetOutput(sharedOut);
  }
  void TearDown() override {
    resetLogFlags();
    flags::CommandLine().SetOutput(std::cerr);
    flags::ProcessArguments().clear();
  }
  static void resetLogFlags() {
    ASSERT_TRUE(flags::CommandLine().Set("bxlog.level", "").has_value());
    ASSERT_TRUE(flags::CommandLine().Set("bxlog.dev", "false").has_value());
    ASSERT_TRUE(flags::CommandLine().Set("bxlog.timestamps", "false").has_value());
  }

  std::expected<Options, Exit> parse(const Args& rest) {
    Args args{"/usr/local/bin/print-setup-client"};
    args.insert(args.end(), rest.begin(), rest.end());
    flags::ProcessArguments() = args;
    out.str("");
    sharedOut.str("");
    CLI cli{"836", &out};
    auto result = cli.tryParse(args);
    EXPECT_EQ(flags::ProcessArguments(), args) << "the full argument list is put back";
    return result;
  }

  static bool logFlag(const std::string& name) {
    return *std::get<0>(flags::CommandLine().Lookup(name)->value);
  }
  static std::string levelFlag() { return *std::get<1>(flags::CommandLine().Lookup("bxlog.level")->value); }

  std::ostringstream out;
  std::ostringstream sharedOut;
};

TEST(SplitArguments, SortsByNamePrefix) {
  struct Case {
    std::string name;
    Args args;
    Args log;
    Args client;
  };
  const Case cases[] = {
      {"program only", {"p"}, {"p"}, {"p"}},
      {"positional goes to both", {"p", "h_1", "x"}, {"p", "h_1", "x"}, {"p", "h_1", "x"}},
      {"client flag takes the next word", {"p", "-fetch", "h_1"}, {"p"}, {"p", "-fetch", "h_1"}},
      {"log flag takes the next word", {"p", "-bxlog.level", "dev", "-fetch", "h_1"}, {"p", "-bxlog.level", "dev"},
       {"p", "-fetch", "h_1"}},
      {"next word taken even after equals", {"p", "-bxlog.level=dev", "h_1"}, {"p", "-bxlog.level=dev", "h_1"},
       {"p"}},
      {"next flag word is not taken", {"p", "-bxlog.timestamps", "-fetch"}, {"p", "-bxlog.timestamps"},
       {"p", "-fetch"}},
      {"empty next word is taken", {"p", "-fetch", "", "h_1"}, {"p", "h_1"}, {"p", "-fetch", "", "h_1"}},
      {"two dashes", {"p", "--bxlog.dev"}, {"p", "--bxlog.dev"}, {"p"}},
      {"many dashes stripped for the name", {"p", "---bxlog.dev"}, {"p", "---bxlog.dev"}, {"p"}},
      {"prefix needs the dot", {"p", "-bxlogx"}, {"p"}, {"p", "-bxlogx"}},
      {"prefix is case sensitive", {"p", "-BXLOG.dev"}, {"p"}, {"p", "-BXLOG.dev"}},
      {"equals cuts the name", {"p", "-x=bxlog.y"}, {"p"}, {"p", "-x=bxlog.y"}},
      {"lone dash is a flag word here", {"p", "-", "h_1"}, {"p"}, {"p", "-", "h_1"}},
      {"help goes to the client", {"p", "-help"}, {"p"}, {"p", "-help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SplitArguments split = splitArguments(c.args);
    EXPECT_EQ(split.logArgs, c.log);
    EXPECT_EQ(split.clientArgs, c.client);
  }
}

TEST_F(ParseTest, Options) {
  struct Case {
    std::string name;
    Args args;
    Options expected;
    bool timestamps;
    std::string level;
  };
  const Case cases[] = {
      {"fetch with host_port", {"-fetch", "10.1.2.3_9163"}, {"10.1.2.3", "9163", true, true}, false, ""},
      {"plain http", {"-useSSL=false", "printsrv_9163"}, {"printsrv", "9163", false, false}, false, ""},
      {"positional ends the flags", {"10.1.2.3_9163", "-fetch"}, {"10.1.2.3", "9163", true, false}, false, ""},
      {"no positional", {"-fetch"}, {"", "", true, true}, false, ""},
      {"nothing", {}, {"", "", true, false}, false, ""},
      {"underscores", {"a_b_c"}, {"a_b", "c", true, false}, false, ""},
      {"trailing underscore", {"h_"}, {"h", "", true, false}, false, ""},
      {"no underscore", {"h"}, {"h", "", true, false}, false, ""},
      {"leading underscore", {"_9163"}, {"", "9163", true, false}, false, ""},
      {"log flag first", {"-bxlog.timestamps", "-fetch", "10.1.2.3_9163"}, {"10.1.2.3", "9163", true, true}, true,
       ""},
      {"positional taken along by a log flag", {"-fetch", "-bxlog.timestamps", "10.1.2.3_9163"},
       {"", "", true, true}, true, ""},
      {"log flag after the positional", {"10.1.2.3_9163", "-bxlog.timestamps"}, {"10.1.2.3", "9163", true, false},
       false, ""},
      {"log flag with a separate value", {"-bxlog.level", "dev", "-fetch", "h_1"}, {"h", "1", true, true}, false,
       "dev"},
      {"boolean value as a positional", {"-useSSL", "false", "10.1.2.3_9164"}, {"false", "", true, false}, false,
       ""},
      {"further positionals ignored", {"a_1", "b_2"}, {"a", "1", true, false}, false, ""},
      {"two dashes and a terminator", {"--fetch", "--", "-h_1"}, {"-h", "1", true, true}, false, ""},
      {"last value wins", {"-useSSL=false", "-useSSL=true", "-useSSL=0"}, {"", "", false, false}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetLogFlags();
    const auto options = parse(c.args);
    ASSERT_TRUE(options.has_value()) << out.str() << sharedOut.str();
    EXPECT_EQ(options->Host(), c.expected.host);
    EXPECT_EQ(options->Port(), c.expected.port);
    EXPECT_EQ(options->UseSSL(), c.expected.useSSL);
    EXPECT_EQ(options->FetchPrinters(), c.expected.fetch);
    EXPECT_EQ(logFlag("bxlog.timestamps"), c.timestamps);
    EXPECT_EQ(levelFlag(), c.level);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(sharedOut.str(), "");
  }
}

TEST_F(ParseTest, ErrorsAndHelp) {
  struct Case {
    std::string name;
    Args args;
    int status;
    std::string clientText;  // without the usage text
    std::string sharedText;  // without the shared usage
  };
  const Case cases[] = {
      {"help", {"-help"}, 0, "", ""},
      {"h with two dashes", {"--h"}, 0, "", ""},
      {"help after a good flag", {"-fetch", "-help"}, 0, "", ""},
      {"undefined client flag", {"-x"}, 2, "flag provided but not defined: -x\n", ""},
      {"undefined client flag with a value", {"--x=1"}, 2, "flag provided but not defined: -x\n", ""},
      {"bad client syntax", {"---fetch"}, 2, "bad flag syntax: ---fetch\n", ""},
      {"bad client boolean", {"-fetch=yes"}, 2, "invalid boolean value \"yes\" for -fetch: parse error\n", ""},
      {"undefined log flag", {"-bxlog.x"}, 2, "", "flag provided but not defined: -bxlog.x\n"},
      {"bad log boolean", {"-bxlog.dev=2"}, 2, "", "invalid boolean value \"2\" for -bxlog.dev: parse error\n"},
      {"log text flag without value", {"-bxlog.level"}, 2, "", "flag needs an argument: -bxlog.level\n"},
      {"log text flag before a flag word", {"-bxlog.level", "-fetch"}, 2, "",
       "flag needs an argument: -bxlog.level\n"},
      {"client error reported first", {"-bxlog.x", "-x"}, 2, "flag provided but not defined: -x\n", ""},
      {"help is the client's even among log flags", {"-bxlog.x", "-h"}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto options = parse(c.args);
    ASSERT_FALSE(options.has_value());
    EXPECT_EQ(options.error().status, c.status);
    if (c.sharedText.empty()) {
      EXPECT_EQ(out.str(), c.clientText + expectedUsage("print-setup-client"));
      EXPECT_EQ(sharedOut.str(), "");
    } else {
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(sharedOut.str(), c.sharedText + kSharedUsage);
    }
  }
}

TEST(UsageHeader, NamesTheTargetBuildAndBaseName) {
  EXPECT_EQ(usageHeader("./bin/client", "12", 2031),
            "Brindlex Vantrosa Client, " VANTROSA_TEST_TARGET ", Build#: 12\n"
            "Copyright (c) 2019-2031 Brindlex. All rights reserved.\n"
            "\n"
            "Usage: client [options] host_port\n"
            "options:\n");
  EXPECT_TRUE(usageHeader("client", "1", 2030).find("Usage: client [options]") != std::string::npos);
}

TEST(OptionsText, WithFieldNames) {
  EXPECT_EQ(fmt::format("{}", Options{"10.0.0.7", "9163", true, true}),
            "{host:10.0.0.7 port:9163 useSSL:true fetch:true}");
  EXPECT_EQ(fmt::format("{}", Options{"", "", false, false}), "{host: port: useSSL:false fetch:false}");
}

}  // namespace
}  // namespace commandline
