#include "support/bxlog/bxlog.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/flags/flags.hpp"

namespace bxlog {
namespace {

using namespace std::chrono;

// A value whose text is made by logging a line of its own, so that a line
// is written while another one is being built.
struct LogsWhileFormatted {
  Logger* logger;
  std::source_location* call;  // where the inner line is logged
};

}  // namespace
}  // namespace bxlog

template <>
struct fmt::formatter<bxlog::LogsWhileFormatted> : fmt::formatter<std::string_view> {
  auto format(const bxlog::LogsWhileFormatted& value, fmt::format_context& context) const {
    std::string_view inner = "inner";
    *value.call = std::source_location::current();
    value.logger->output(bxlog::Level::Support, "{} line", *value.call, inner);
    return fmt::formatter<std::string_view>::format("text", context);
  }
};

namespace bxlog {
namespace {

// Keeps every write separately, so a test sees how a line was written.
class CapturingWriter final : public Writer {
 public:
  void write(std::string_view bytes) override {
    std::lock_guard lock(mu);
    writes.emplace_back(bytes);
  }
  std::string all() const {
    std::string text;
    for (const auto& chunk : writes) text += chunk;
    return text;
  }
  mutable std::mutex mu;
  std::vector<std::string> writes;
};

// The three logging flags live on the shared flag set; every test starts
// with them at their defaults and leaves them so.
class LogFlagsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetFlags(); }
  void TearDown() override { resetFlags(); }
  static void resetFlags() {
    setFlag("bxlog.level", "");
    setFlag("bxlog.dev", "false");
    setFlag("bxlog.timestamps", "false");
  }
  static void setFlag(const std::string& name, const std::string& value) {
    ASSERT_TRUE(flags::CommandLine().Set(name, value).has_value()) << name;
  }
};

// "src" text of a call on the line just before.
std::string srcOf(int line) { return "{\"src\":\"bxlog_test.cpp:" + std::to_string(line) + "\"}"; }

// Which of the four levels a logger writes, as a four-letter mask (E S D P).
std::string writtenLevels(Logger& logger) {
  auto writer = std::make_shared<CapturingWriter>();
  logger.SetOutput(writer);
  const auto here = std::source_location::current();
  std::string mask;
  const auto probe = [&](Level level, char letter) {
    const auto before = writer->writes.size();
    logger.output(level, "x", here);
    mask += writer->writes.size() > before ? letter : '-';
  };
  probe(Level::Error, 'E');
  probe(Level::Support, 'S');
  probe(Level::Dev, 'D');
  return mask;
}

TEST(Levels, LabelsAndParsing) {
  struct Case {
    Level level;
    std::string label;
  };
  const Case labels[] = {
      {Level::Unknown, "UNKNOWN"}, {Level::None, "NONE"}, {Level::Error, "ERROR"},
      {Level::Support, "SUPPORT"}, {Level::Dev, "DEV"},   {static_cast<Level>(5), "UNKNOWN"},
      {static_cast<Level>(255), "UNKNOWN"},
  };
  for (const Case& c : labels) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(String(c.level), c.label);
    EXPECT_EQ(defaultLevelFormatter(c.level), c.label + ":");
  }

  struct ParseCase {
    std::string text;
    Level level;
  };
  const ParseCase parses[] = {
      {"dev", Level::Dev},         {"Dev", Level::Dev},       {"DEV", Level::Dev},
      {"none", Level::None},       {"error", Level::Error},   {"eRRor", Level::Error},
      {"support", Level::Support}, {"warning", Level::Support}, {"", Level::Support},
      {"unknown", Level::Support}, {" dev", Level::Support},
  };
  for (const ParseCase& c : parses) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLevel(c.text), c.level);
  }
}

TEST_F(LogFlagsTest, LevelGate) {
  struct Case {
    Level level;
    std::string written;
  };
  const Case cases[] = {
      {Level::None, "---"},
      {Level::Error, "E--"},
      {Level::Support, "ES-"},
      {Level::Dev, "ESD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.level));
    auto logger = New();
    logger->SetLevel(c.level);
    EXPECT_EQ(writtenLevels(*logger), c.written);
  }
}

TEST_F(LogFlagsTest, LevelResolvedFromFlagsAtFirstCall) {
  struct Case {
    std::string name;
    std::string levelFlag;
    std::string devFlag;
    std::string written;
  };
  const Case cases[] = {
      {"no flags", "", "false", "ES-"},
      {"dev switch", "", "true", "ESD"},
      {"level beats dev switch", "error", "true", "E--"},
      {"level none", "NONE", "false", "---"},
      {"unknown level word", "loud", "false", "ES-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setFlag("bxlog.level", c.levelFlag);
    setFlag("bxlog.dev", c.devFlag);
    auto logger = New();
    EXPECT_EQ(writtenLevels(*logger), c.written);
  }
}

TEST_F(LogFlagsTest, ResolvedLevelStaysUntilReset) {
  auto logger = New();
  EXPECT_EQ(writtenLevels(*logger), "ES-");
  setFlag("bxlog.dev", "true");
  EXPECT_EQ(writtenLevels(*logger), "ES-");
  logger->SetLevel(Level::Unknown);
  EXPECT_EQ(writtenLevels(*logger), "ESD");
}

TEST_F(LogFlagsTest, ForcedLevelIgnoresTheFlags) {
  setFlag("bxlog.level", "error");
  auto logger = New();
  logger->SetLevel(Level::Dev);
  EXPECT_EQ(writtenLevels(*logger), "ESD");
}

TEST_F(LogFlagsTest, PackageFunctionsLineLayout) {
  auto out = std::make_shared<CapturingWriter>();
  SetOutput(out);
  SetLevel(Level::Dev);
  struct Case {
    std::string name;
    std::function<int()> call;  // returns the line of the logging call
    std::string expected;       // without the source object
  };
  const Case cases[] = {
      {"Errorf", [] { Errorf("Fetching printers: {}", "boom"); return __LINE__; }, "ERROR: Fetching printers: boom"},
      {"Supportf", [] { Supportf("Options: {}", 7); return __LINE__; }, "SUPPORT: Options: 7"},
      {"Devf", [] { Devf("Calling {}", std::string("x")); return __LINE__; }, "DEV: Calling x"},
      {"Printf", [] { Printf("plain"); return __LINE__; }, "DEV: plain"},
      {"DevAppended", [] { DevAppended([](std::string& text) { text += "built {} by hand"; }); return __LINE__; },
       "DEV: built {} by hand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out->writes.clear();
    const int line = c.call();
    ASSERT_EQ(out->writes.size(), 1u);
    EXPECT_EQ(out->writes[0], c.expected + " " + srcOf(line) + "\n");
  }
  SetLevel(Level::Unknown);
  SetOutput(std::make_shared<FdWriter>(STDOUT_FILENO));
}

TEST_F(LogFlagsTest, ErrorLinesGoToErrOut) {
  auto logger = New();
  logger->SetLevel(Level::Dev);
  auto out = std::make_shared<CapturingWriter>();
  auto errOut = std::make_shared<CapturingWriter>();
  logger->SetOutput(out);
  logger->SetErrorOutput(errOut);
  const auto here = std::source_location::current();
  logger->output(Level::Error, "bad", here);
  logger->output(Level::Support, "fine", here);
  logger->output(Level::Dev, "detail", here);
  EXPECT_EQ(errOut->all(), "ERROR: bad " + srcOf(here.line()) + "\n");
  EXPECT_EQ(out->all(), "SUPPORT: fine " + srcOf(here.line()) + "\nDEV: detail " + srcOf(here.line()) + "\n");

  auto both = std::make_shared<CapturingWriter>();
  logger->SetOutput(both);
  logger->output(Level::Error, "bad", here);
  logger->output(Level::Dev, "detail", here);
  EXPECT_EQ(both->writes.size(), 2u);
}

TEST_F(LogFlagsTest, FieldsArgumentCarriesTheSource) {
  auto out = std::make_shared<CapturingWriter>();
  SetOutput(out);
  SetLevel(Level::Dev);
  Fields fields{{"printer", "Front <Desk>"}, {"count", 2}};
  Supportf("Printer: {}", fields); const int line = __LINE__;
  const std::string src = "bxlog_test.cpp:" + std::to_string(line);
  EXPECT_EQ(out->all(),
            "SUPPORT: Printer: {\"count\":2,\"printer\":\"Front \\u003cDesk\\u003e\",\"src\":\"" + src + "\"}\n");
  ASSERT_TRUE(fields.contains("src"));
  EXPECT_EQ(fields.at("src"), src);
  SetLevel(Level::Unknown);
  SetOutput(std::make_shared<FdWriter>(STDOUT_FILENO));
}

TEST(FieldsText, JSONForm) {
  struct Case {
    std::string name;
    Fields fields;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {}, "{}"},
      {"sorted keys, no spaces", {{"b", 1}, {"a", "x y"}, {"C", true}}, R"({"C":true,"a":"x y","b":1})"},
      {"HTML characters escaped", {{"k<&>", "<a href='x'>&amp;</a>"}},
       R"({"k\u003c\u0026\u003e":"\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e"})"},
      {"nested values", {{"list", {1, "two", nullptr}}, {"obj", {{"z", 1}, {"a", 2}}}},
       R"({"list":[1,"two",null],"obj":{"a":2,"z":1}})"},
      {"escapes of JSON", {{"q", "a\"b\\c\n\x01"}}, R"({"q":"a\"b\\c\n\u0001"})"},
      {"non-ASCII kept", {{"name", "Drucker \xc3\xa9tage"}}, "{\"name\":\"Drucker \xc3\xa9tage\"}"},
      {"invalid UTF-8", {{"b", "ok"}, {"a", "\xff\xfe"}},
       "unsupported/JSON incompatible value in field set: [a b]"},
      {"NaN", {{"n", std::numeric_limits<double>::quiet_NaN()}},
       "unsupported/JSON incompatible value in field set: [n]"},
      {"infinity nested", {{"x", 1}, {"n", {1.0, std::numeric_limits<double>::infinity()}}},
       "unsupported/JSON incompatible value in field set: [n x]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.fields.String(), c.expected);
    EXPECT_EQ(fmt::format("{}", c.fields), c.expected);
  }
}

TEST(SourceText, BaseNameAndLine) {
  const auto here = std::source_location::current();
  EXPECT_EQ(detail::sourceText(here), "bxlog_test.cpp:" + std::to_string(here.line()));
  EXPECT_EQ(detail::sourceText(std::source_location()), "???:0");
}

// Sets TZ for the test's lifetime.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// 2026-03-05T03:07:09Z plus `micros`.
system_clock::time_point at(long micros) {
  return system_clock::time_point(seconds(1772680029) + microseconds(micros));
}

TEST(Timestamp, Layout) {
  struct Case {
    const char* zone;
    long micros;
    std::string expected;
  };
  const Case cases[] = {
      {"UTC0", 42'999, "2026-03-05T03:07:09.042Z"},
      {"UTC0", 0, "2026-03-05T03:07:09.000Z"},
      {"UTC0", 999'999, "2026-03-05T03:07:09.999Z"},
      {"XST-11", 42'000, "2026-03-05T14:07:09.042+11:00"},
      {"XST+05:30", 5'000, "2026-03-04T21:37:09.005-05:30"},
      {"XST-05:45", 120'500, "2026-03-05T08:52:09.120+05:45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.expected);
    TimeZone zone(c.zone);
    EXPECT_EQ(timestampText(at(c.micros)), c.expected);
  }
}

TEST_F(LogFlagsTest, TimestampFlagAddsAWriteInFront) {
  TimeZone zone("XST-11");
  auto logger = New();
  logger->SetLevel(Level::Dev);
  logger->SetClock([] { return at(42'999); });
  auto out = std::make_shared<CapturingWriter>();
  logger->SetOutput(out);
  const auto here = std::source_location::current();

  logger->output(Level::Dev, "without", here);
  setFlag("bxlog.timestamps", "true");
  logger->output(Level::Error, "with {}", here, "time");

  const std::vector<std::string> expected = {
      "DEV: without " + srcOf(here.line()) + "\n",
      "2026-03-05T14:07:09.042+11:00 ",
      "ERROR: with time " + srcOf(here.line()) + "\n",
  };
  EXPECT_EQ(out->writes, expected);
}

TEST_F(LogFlagsTest, FormatterAndAppenderCanBeReplaced) {
  auto logger = New();
  logger->SetLevel(Level::Dev);
  auto out = std::make_shared<CapturingWriter>();
  logger->SetOutput(out);
  logger->SetLevelFormatter([](Level level) { return "[" + String(level) + "]"; });
  const auto here = std::source_location::current();
  logger->output(Level::Support, "one", here);
  EXPECT_EQ(out->all(), "[SUPPORT] one " + srcOf(here.line()) + "\n");

  std::vector<Line> seen;
  logger->SetLogAppender([&seen](Logger&, const Line& line) { seen.push_back(line); });
  Fields fields{{"k", 1}};
  logger->output(Level::Dev, "two {}", here, fields);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].level, Level::Dev);
  EXPECT_TRUE(seen[0].hadFields);
  EXPECT_EQ(seen[0].source, "bxlog_test.cpp:" + std::to_string(here.line()));
  EXPECT_EQ(seen[0].message, "two {\"k\":1,\"src\":\"bxlog_test.cpp:" + std::to_string(here.line()) + "\"}");
}

TEST_F(LogFlagsTest, EachCallKeepsItsOwnSourceWhenCallsTakeTurns) {
  auto logger = New();
  logger->SetLevel(Level::Dev);
  auto out = std::make_shared<CapturingWriter>();
  logger->SetOutput(out);
  const auto first = std::source_location::current();
  const auto second = std::source_location::current();
  for (int i = 0; i < 2; ++i) {
    logger->output(Level::Dev, "a", first);
    logger->outputAppended(Level::Dev, second, [](std::string& text) { text += "b"; });
    logger->outputAppended(Level::Dev, second, [](std::string& text) { text += "c"; });
  }
  const std::string round = "DEV: a " + srcOf(static_cast<int>(first.line())) + "\nDEV: b " +
                            srcOf(static_cast<int>(second.line())) + "\nDEV: c " +
                            srcOf(static_cast<int>(second.line())) + "\n";
  EXPECT_EQ(out->all(), round + round);
}

TEST_F(LogFlagsTest, TheDefaultFormatterSetAgainGivesTheDefaultLabels) {
  auto logger = New();
  logger->SetLevel(Level::Dev);
  auto out = std::make_shared<CapturingWriter>();
  logger->SetOutput(out);
  const auto here = std::source_location::current();
  logger->SetLevelFormatter([](Level level) { return "<" + String(level) + ">"; });
  logger->output(Level::Support, "one", here);
  logger->SetLevelFormatter(defaultLevelFormatter);
  logger->output(Level::Error, "two", here);
  EXPECT_EQ(out->all(), "<SUPPORT> one " + srcOf(here.line()) + "\nERROR: two " + srcOf(here.line()) + "\n");
}

TEST_F(LogFlagsTest, AnAppendedMessageReachesAReplacedAppender) {
  auto logger = New();
  logger->SetLevel(Level::Dev);
  std::vector<Line> seen;
  logger->SetLogAppender([&seen](Logger&, const Line& line) { seen.push_back(line); });
  const auto here = std::source_location::current();
  logger->outputAppended(Level::Support, here, [](std::string& text) { text += "by hand"; });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].level, Level::Support);
  EXPECT_EQ(seen[0].message, "by hand");
  EXPECT_EQ(seen[0].source, "bxlog_test.cpp:" + std::to_string(here.line()));
  EXPECT_FALSE(seen[0].hadFields);
}

TEST_F(LogFlagsTest, ALineLoggedWhileAnotherIsBuiltIsWrittenWholeBeforeIt) {
  struct Case {
    std::string name;
    std::function<void(Logger&)> setUp;
  };
  const Case cases[] = {
      {"new logger", [](Logger&) {}},
      {"default appender set again",
       [](Logger& logger) {
         logger.SetLogAppender([](Logger&, const Line&) {});
         logger.SetLogAppender(defaultLogAppender);
       }},
      {"default appender inside another",
       [](Logger& logger) {
         logger.SetLogAppender([](Logger& to, const Line& line) { defaultLogAppender(to, line); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto logger = New();
    logger->SetLevel(Level::Dev);
    auto out = std::make_shared<CapturingWriter>();
    logger->SetOutput(out);
    c.setUp(*logger);
    std::source_location inner;
    LogsWhileFormatted value{logger.get(), &inner};
    const auto here = std::source_location::current();
    logger->output(Level::Dev, "outer {} end", here, value);
    logger->output(Level::Error, "after", here);
    const std::vector<std::string> expected = {
        "SUPPORT: inner line " + srcOf(static_cast<int>(inner.line())) + "\n",
        "DEV: outer text end " + srcOf(static_cast<int>(here.line())) + "\n",
        "ERROR: after " + srcOf(static_cast<int>(here.line())) + "\n",
    };
    EXPECT_EQ(out->writes, expected);
  }
}

TEST_F(LogFlagsTest, LinesOfManyThreadsNeverInterleave) {
  auto logger = New();
  logger->SetLevel(Level::Dev);
  auto out = std::make_shared<CapturingWriter>();
  logger->SetOutput(out);
  setFlag("bxlog.timestamps", "true");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 200; ++i) logger->output(Level::Dev, "thread {} line {}", std::source_location::current(), t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(out->writes.size(), 1600u);
  for (std::size_t i = 0; i < out->writes.size(); i += 2) {
    EXPECT_TRUE(out->writes[i].ends_with(" ")) << out->writes[i];
    EXPECT_TRUE(out->writes[i + 1].starts_with("DEV: thread ")) << out->writes[i + 1];
  }
}

TEST_F(LogFlagsTest, NewLoggerWritesToStandardOutput) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const int savedStdout = dup(STDOUT_FILENO);
  ASSERT_GE(savedStdout, 0);
  ASSERT_GE(dup2(pipeFds[1], STDOUT_FILENO), 0);
  const auto here = std::source_location::current();
  {
    auto logger = New();
    logger->output(Level::Support, "to stdout", here);
    logger->output(Level::Error, "errors too", here);
    logger->output(Level::Dev, "dropped at the resolved level", here);
  }
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);
  close(pipeFds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  EXPECT_EQ(text, "SUPPORT: to stdout " + srcOf(here.line()) + "\nERROR: errors too " + srcOf(here.line()) + "\n");
}

TEST(LogFlagsRegistration, OnTheSharedSetInOrder) {
  std::ostringstream out;
  flags::CommandLine().SetOutput(out);
  flags::CommandLine().PrintDefaults();
  flags::CommandLine().SetOutput(std::cerr);
  EXPECT_EQ(out.str(),
            "  -bxlog.dev\n    \tShortcut to enabled dev level flag\n"
            "  -bxlog.level string\n    \tFlag level (error, support, dev, none)\n"
            "  -bxlog.timestamps\n    \tForce timestamps to be output\n");
}

}  // namespace
}  // namespace bxlog
