/*
 * Pins down the text form of an install step from both ends: what installStepLine writes must come
 * back equal through readInstallStepLine, and lines that stray from the form must be refused. The
 * later tests go up a layer, first cutting chunks of bytes into lines with LineSplitter, then
 * taking steps from a socket with readInstallSteps, where a line that is no step is passed over.
 */
#include "support/handoff/install_progress.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kind = handoff::InstallStep::Kind;

TEST(InstallStepLine, EachStepReadsBackAsWritten) {
  const std::vector<handoff::InstallStep> steps = {
      {Kind::Starting, 1, 5, "Front Desk", ""},
      {Kind::Installed, 2, 5, "Lab (2nd floor)", "Lab__2nd_floor_"},
      {Kind::Failed, 5, 5, "Annex", "ipp2ppd: exit status 1"},
      {Kind::Failed, 3, 3, "Ünïcode 印刷", "the PPD's *cupsFilter2 keyword runs a program"},
  };
  for (const handoff::InstallStep& step : steps) {
    SCOPED_TRACE(step.printer);
    const std::string line = handoff::installStepLine(step);
    ASSERT_TRUE(line.ends_with('\n'));
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // The reader takes a line without its line feed, so the last byte is cut off. A refused line
    // gives an empty result, which never equals a step.
    EXPECT_EQ(handoff::readInstallStepLine(std::string_view(line).substr(0, line.size() - 1)), step);
  }
}

TEST(InstallStepLine, ControlCharactersAreEscapedAndCannotForgeALine) {
  // With its tabs and line feed written raw, this name would end one line and begin a complete
  // second one: failed, 1, 1, x, y.
  const handoff::InstallStep step{Kind::Failed, 1, 1, "Evil\tname\nfailed\t1\t1\tx\ty", "why\r\n"};
  const std::string line = handoff::installStepLine(step);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const auto read = handoff::readInstallStepLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(read.has_value());
  // Reading does not undo the escapes: a backslash and a letter stand where the step had a control
  // character.
  EXPECT_EQ(read->printer, R"(Evil\tname\nfailed\t1\t1\tx\ty)");
  EXPECT_EQ(read->detail, R"(why\r\n)");
}

TEST(InstallStepLine, AnythingElseIsNotAStep) {
  struct Case {
    const char* line;
  };
  const Case cases[] = {
      {""},
      {"Logging to \"installer.log\""},
      {"starting\t1\t5\tFront Desk"},                 // a field missing
      {"starting\t1\t5\tFront Desk\t\textra"},       // a field too many
      {"begun\t1\t5\tFront Desk\t"},                 // no such kind
      {"starting\t0\t5\tFront Desk\t"},              // places count from 1
      {"starting\t6\t5\tFront Desk\t"},              // beyond the total
      {"starting\t01\t5\tFront Desk\t"},             // a leading zero
      {"starting\t-1\t5\tFront Desk\t"},
      {"starting\t1\t5 \tFront Desk\t"},
      {"starting\t1\t5\t\t"},                        // no printer
      {"starting\t1\t5\tFront Desk\tsomething"},     // a start has no detail
      {"installed\t1\t5\tFront Desk\t"},             // no queue
      {"failed\t1\t5\tFront Desk\t"},                // no reason
      {"failed\t1\t5\tFront\x1b[2JDesk\twhy"},       // a raw control character
      {"failed\t1\t5\tFront Desk\twhy\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(handoff::readInstallStepLine(c.line).has_value());
  }
}

TEST(LineSplitter, LinesSplitAcrossChunksComeOutWholeAndOverlongOnesAreDropped) {
  std::vector<std::string> lines;
  handoff::LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
  splitter.feed("one\ntw");
  splitter.feed("o\n");
  // One byte over the limit and still no line feed. The one that opens the next chunk ends the
  // dropped line, so `three` must come out intact, while `unfinished` never ends and is not handed
  // on.
  splitter.feed(std::string(handoff::maxInstallStepLine + 1, 'x'));
  splitter.feed("\nthree\nunfinished");
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ReadInstallSteps, TakesTheStepsOfAStreamUntilItsEnd) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const std::string stream = handoff::installStepLine({Kind::Starting, 1, 2, "A", ""}) + "noise\n" +
                             handoff::installStepLine({Kind::Installed, 1, 2, "A", "A"});
  // Everything is written before anything is read, which works in one thread because so few bytes
  // fit the socket's buffer. Closing this end then gives the reader its end of stream.
  ASSERT_EQ(::write(ends[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  ::close(ends[1]);
  std::vector<handoff::InstallStep> steps;
  ASSERT_TRUE(handoff::readInstallSteps(ends[0], [&](const handoff::InstallStep& step) { steps.push_back(step); }));
  ::close(ends[0]);
  EXPECT_EQ(steps, (std::vector<handoff::InstallStep>{{Kind::Starting, 1, 2, "A", ""},
                                                       {Kind::Installed, 1, 2, "A", "A"}}));
}

}  // namespace
