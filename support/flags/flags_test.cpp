#include "support/flags/flags.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace flags {
namespace {

using Args = std::vector<std::string>;

// A set like the programs use: two switches and a text flag.
struct TestSet {
  explicit TestSet(ErrorHandling handling = ErrorHandling::ExitOnError) : set("prog", handling) {
    set.SetOutput(out);
    fetch = set.Bool("fetch", false, "fetch it");
    useSSL = set.Bool("useSSL", true, "use it");
    level = set.String("level", "", "which level");
  }
  std::ostringstream out;
  FlagSet set;
  bool* fetch;
  bool* useSSL;
  std::string* level;
};

const std::string kListing =
    "  -fetch\n    \tfetch it\n"
    "  -level string\n    \twhich level\n"
    "  -useSSL\n    \tuse it (default true)\n";
const std::string kUsage = "Usage of prog:\n" + kListing;

TEST(FlagSetParse, AcceptedSyntax) {
  struct Case {
    std::string name;
    Args args;
    bool fetch;
    bool useSSL;
    std::string level;
    Args remaining;
  };
  const Case cases[] = {
      {"nothing", {}, false, true, "", {}},
      {"one dash", {"-fetch"}, true, true, "", {}},
      {"two dashes", {"--fetch"}, true, true, "", {}},
      {"boolean with equals", {"-useSSL=false"}, false, false, "", {}},
      {"boolean never takes the next argument", {"-useSSL", "false", "h_1"}, false, true, "", {"false", "h_1"}},
      {"text with equals", {"-level=dev"}, false, true, "dev", {}},
      {"text takes the next argument", {"--level", "dev", "x"}, false, true, "dev", {"x"}},
      {"text takes a next argument that looks like a flag", {"-level", "-fetch"}, false, true, "-fetch", {}},
      {"text with empty value after equals", {"-level="}, false, true, "", {}},
      {"value keeps later equals signs", {"-level=a=b"}, false, true, "a=b", {}},
      {"last value wins", {"-level=a", "-level", "b", "-useSSL=0", "-useSSL"}, false, true, "b", {}},
      {"first positional ends the flags", {"h_1", "-fetch"}, false, true, "", {"h_1", "-fetch"}},
      {"double dash ends the flags and is dropped", {"-fetch", "--", "-useSSL=false"}, true, true, "",
       {"-useSSL=false"}},
      {"lone dash is positional", {"-", "-fetch"}, false, true, "", {"-", "-fetch"}},
      {"empty argument is positional", {"", "-fetch"}, false, true, "", {"", "-fetch"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSet t;
    const ParseResult result = t.set.Parse(c.args);
    ASSERT_TRUE(result.status.has_value()) << result.status.error().message();
    EXPECT_FALSE(result.exitStatus.has_value());
    EXPECT_EQ(*t.fetch, c.fetch);
    EXPECT_EQ(*t.useSSL, c.useSSL);
    EXPECT_EQ(*t.level, c.level);
    EXPECT_EQ(t.set.Args(), c.remaining);
    EXPECT_EQ(t.out.str(), "");
    EXPECT_TRUE(t.set.Parsed());
  }
}

TEST(FlagSetParse, BooleanWords) {
  for (const char* word : {"1", "t", "T", "TRUE", "true", "True"}) {
    SCOPED_TRACE(word);
    TestSet t;
    ASSERT_TRUE(t.set.Parse({std::string("-fetch=") + word}).status.has_value());
    EXPECT_TRUE(*t.fetch);
  }
  for (const char* word : {"0", "f", "F", "FALSE", "false", "False"}) {
    SCOPED_TRACE(word);
    TestSet t;
    ASSERT_TRUE(t.set.Parse({std::string("-useSSL=") + word}).status.has_value());
    EXPECT_FALSE(*t.useSSL);
  }
  for (const char* word : {"", "yes", "tRUE", "2", " true"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(parseBool(word).has_value());
  }
}

TEST(FlagSetParse, Errors) {
  struct Case {
    std::string name;
    Args args;
    std::string message;  // "" for help
    int exitStatus;
  };
  const Case cases[] = {
      {"undefined flag", {"-x"}, "flag provided but not defined: -x", 2},
      {"undefined flag with two dashes and a value", {"--no-such=1"}, "flag provided but not defined: -no-such", 2},
      {"three dashes", {"---fetch"}, "bad flag syntax: ---fetch", 2},
      {"equals right after the dash", {"-=x"}, "bad flag syntax: -=x", 2},
      {"equals right after two dashes", {"--=x"}, "bad flag syntax: --=x", 2},
      {"bad boolean", {"-fetch=yes"}, "invalid boolean value \"yes\" for -fetch: parse error", 2},
      {"empty boolean", {"-useSSL="}, "invalid boolean value \"\" for -useSSL: parse error", 2},
      {"bad boolean quoted with escapes", {"-fetch=a\"b\n"},
       "invalid boolean value \"a\\\"b\\n\" for -fetch: parse error", 2},
      {"text flag at the end", {"-fetch", "-level"}, "flag needs an argument: -level", 2},
      {"first error stops parsing", {"-x", "-y"}, "flag provided but not defined: -x", 2},
      {"h", {"-h"}, "", 0},
      {"help with two dashes", {"--help"}, "", 0},
      {"help with a value", {"-help=1"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSet t;
    const ParseResult result = t.set.Parse(c.args);
    ASSERT_FALSE(result.status.has_value());
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    if (c.message.empty()) {
      EXPECT_TRUE(result.status.error().is(ErrHelp));
      EXPECT_EQ(t.out.str(), kUsage);
    } else {
      EXPECT_EQ(result.status.error().message(), c.message);
      EXPECT_EQ(t.out.str(), c.message + "\n" + kUsage);
    }
  }
}

TEST(FlagSetParse, ContinueOnErrorLeavesTheExitToTheCaller) {
  TestSet t(ErrorHandling::ContinueOnError);
  const ParseResult result = t.set.Parse({"-x"});
  ASSERT_FALSE(result.status.has_value());
  EXPECT_FALSE(result.exitStatus.has_value());
  EXPECT_EQ(t.out.str(), "flag provided but not defined: -x\n" + kUsage);
}

TEST(FlagSetParse, HelpCanBeDefined) {
  FlagSet set("prog", ErrorHandling::ExitOnError);
  std::ostringstream out;
  set.SetOutput(out);
  bool* help = set.Bool("help", false, "show help");
  ASSERT_TRUE(set.Parse({"-help"}).status.has_value());
  EXPECT_TRUE(*help);
  EXPECT_EQ(out.str(), "");
}

TEST(FlagSetParse, CustomUsageReplacesTheDefault) {
  TestSet t;
  t.set.SetUsage([&] { t.set.Output() << "custom\n"; });
  EXPECT_EQ(t.set.Parse({"-x"}).exitStatus, 2);
  EXPECT_EQ(t.out.str(), "flag provided but not defined: -x\ncustom\n");
}

TEST(FlagSetListing, DefaultsShownOnlyWhenNotZero) {
  FlagSet set("", ErrorHandling::ContinueOnError);
  std::ostringstream out;
  set.SetOutput(out);
  set.String("b.text", "say \"hi\"", "with default");
  set.Bool("a.on", true, "on by default");
  set.Bool("c.off", false, "off by default");
  set.String("B", "", "capital sorts first");
  set.PrintDefaults();
  EXPECT_EQ(out.str(),
            "  -B string\n    \tcapital sorts first\n"
            "  -a.on\n    \ton by default (default true)\n"
            "  -b.text string\n    \twith default (default \"say \\\"hi\\\"\")\n"
            "  -c.off\n    \toff by default\n");
  out.str("");
  EXPECT_FALSE(set.Parse({"-h"}).status.has_value());
  EXPECT_TRUE(out.str().starts_with("Usage:\n  -B string\n"));
}

TEST(FlagSetAccess, SetLookupAndArg) {
  TestSet t;
  ASSERT_TRUE(t.set.Set("level", "error").has_value());
  EXPECT_EQ(*t.level, "error");
  ASSERT_TRUE(t.set.Set("fetch", "true").has_value());
  EXPECT_TRUE(*t.fetch);
  EXPECT_FALSE(t.set.Set("fetch", "maybe").has_value());
  EXPECT_FALSE(t.set.Set("nope", "1").has_value());
  ASSERT_NE(t.set.Lookup("useSSL"), nullptr);
  EXPECT_EQ(t.set.Lookup("useSSL")->defaultValue, "true");
  EXPECT_EQ(t.set.Lookup("nope"), nullptr);

  ASSERT_TRUE(t.set.Parse({"a", "b"}).status.has_value());
  EXPECT_EQ(t.set.Arg(0), "a");
  EXPECT_EQ(t.set.Arg(1), "b");
  EXPECT_EQ(t.set.Arg(2), "");
}

TEST(FlagSetRegister, RedefinitionIsRejected) {
  TestSet t;
  EXPECT_THROW(t.set.Bool("fetch", true, "again"), std::logic_error);
}

TEST(SharedFlagSet, NamedAfterTheProgramAndUsageOfIt) {
  const char* argv[] = {"/opt/x/prog-path", "-q"};
  InitProcessArguments(2, argv);
  EXPECT_EQ(ProcessArguments(), (Args{"/opt/x/prog-path", "-q"}));
  FlagSet& shared = CommandLine();
  EXPECT_EQ(&shared, &CommandLine());
  EXPECT_EQ(shared.Name(), "/opt/x/prog-path");

  std::ostringstream out;
  shared.SetOutput(out);
  shared.Bool("shared.on", false, "a shared switch");
  const ParseResult result = shared.Parse({"-q"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(out.str(),
            "flag provided but not defined: -q\n"
            "Usage of /opt/x/prog-path:\n"
            "  -shared.on\n    \ta shared switch\n");
}

}  // namespace
}  // namespace flags
