/*
 * Checks the log reader against the real logger and against hand-written lines. The first test
 * sends a line through a Logger into a writer that keeps it in memory, then parses that text, so a
 * change of format on either side fails here. The two table tests need no logger: they feed fixed
 * text to parseLine and lastErrorMessage, with nullopt as the expected result where nothing may be
 * found.
 */
#include "support/bxlog/log_reader.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// What the logger wrote, read back: the reader takes exactly the writer's
// lines.
class CapturingWriter final : public bxlog::Writer {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

TEST(ParseLine, ReadsBackWhatTheLoggerWrites) {
  const auto writer = std::make_shared<CapturingWriter>();
  bxlog::Logger logger;
  logger.SetOutput(writer);
  logger.SetLevel(bxlog::Level::Dev);
  // The text holds a second ": " and a source object of its own, so the label must end at the
  // first colon and the source must be taken from the last object.
  std::string reason = R"(Get "https://h:9/servers": refused {"src":"x"})";
  logger.output(bxlog::Level::Error, "Fetching printers: {}", std::source_location::current(), reason);
  ASSERT_TRUE(writer->text.ends_with('\n'));
  // The line feed is cut off because parseLine wants the closing brace at the very end; the
  // assertion above also keeps size() - 1 from wrapping on empty text.
  const auto parsed = bxlog::parseLine(std::string_view(writer->text).substr(0, writer->text.size() - 1));
  ASSERT_TRUE(parsed.has_value()) << writer->text;
  EXPECT_EQ(parsed->level, bxlog::Level::Error);
  EXPECT_EQ(parsed->message, R"(Fetching printers: Get "https://h:9/servers": refused {"src":"x"})");
  // Only the file name is compared, since the line number moves with each edit above the call.
  EXPECT_TRUE(parsed->source.starts_with("log_reader_test.cpp:")) << parsed->source;
}

TEST(ParseLine, TakesOnlyLinesOfTheFormat) {
  struct Case {
    const char* what;
    std::string line;
    // An empty string differs from nothing here: the line parses, but its message has no text.
    std::optional<std::string> message;  // nothing: not a line of the format
  };
  const Case cases[] = {
      {"a support line", R"(SUPPORT: Written printer names {"src":"main.cpp:3"})", "Written printer names"},
      {"an empty message", R"(ERROR:  {"src":"main.cpp:3"})", ""},
      {"an unknown label", R"(WARNING: x {"src":"main.cpp:3"})", std::nullopt},
      {"a label in other case", R"(error: x {"src":"main.cpp:3"})", std::nullopt},
      {"no source object", "ERROR: x", std::nullopt},
      {"text after the source", R"(ERROR: x {"src":"main.cpp:3"} y)", std::nullopt},
      {"an escaped source", R"(ERROR: x {"src":"ma\"in.cpp:3"})", std::nullopt},
      {"a timestamp first", R"(2026-03-05T14:07:09.042Z ERROR: x {"src":"main.cpp:3"})", std::nullopt},
      {"another program's words", "curl: (7) Failed to connect", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = bxlog::parseLine(c.line);
    // Fatal on a mismatch, so that below a parsed line surely has an expected message to
    // dereference.
    ASSERT_EQ(parsed.has_value(), c.message.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->message, *c.message);
    }
  }
}

TEST(LastErrorMessage, IsTheMessageOfTheLastErrorLine) {
  struct Case {
    const char* what;
    std::string log;
    std::optional<std::string> message;
  };
  // In the first log a SUPPORT line follows the last error, which shows that later lines of other
  // levels do not clear the result.
  const Case cases[] = {
      {"the last of two", "ERROR: first {\"src\":\"a.cpp:1\"}\nSUPPORT: s {\"src\":\"a.cpp:2\"}\n"
                          "ERROR: second {\"src\":\"a.cpp:3\"}\nSUPPORT: after {\"src\":\"a.cpp:4\"}\n",
       "second"},
      {"a last line without a line feed", "ERROR: only {\"src\":\"a.cpp:1\"}", "only"},
      {"no error line", "SUPPORT: s {\"src\":\"a.cpp:2\"}\nrandom text\n", std::nullopt},
      {"an empty log", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bxlog::lastErrorMessage(c.log), c.message);
  }
}

}  // namespace
