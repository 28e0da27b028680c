#include "support/process/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

process::Command shell(const std::string& script) {
  return process::Command{.argv = {"sh", "-c", script}};
}

TEST(Run, ReportsHowTheChildEnded) {
  struct Case {
    std::string script;
    bool exited;
    int code;
    int signal;
    std::string description;
  };
  const Case cases[] = {
      {"exit 0", true, 0, 0, "exit status 0"},
      {"exit 3", true, 3, 0, "exit status 3"},
      {"exit 255", true, 255, 0, "exit status 255"},
      {"kill -TERM $$", false, -1, SIGTERM, "signal: terminated"},
      {"kill -KILL $$", false, -1, SIGKILL, "signal: killed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto command = shell(c.script);
    command.out = process::Discard{};
    const auto exit = process::run(command);
    ASSERT_TRUE(exit.has_value()) << exit.error().message();
    EXPECT_EQ(exit->exited, c.exited);
    EXPECT_EQ(exit->code, c.code);
    EXPECT_EQ(exit->signal, c.signal);
    EXPECT_EQ(exit->describe(), c.description);
    EXPECT_EQ(exit->success(), c.code == 0 && c.exited);
  }
}

TEST(Run, CapturesBothStreamsSeparatelyOrMerged) {
  std::string out, err;
  auto command = shell("printf one; printf two >&2; printf three");
  command.out = process::captureInto(out);
  command.err = process::captureInto(err);
  ASSERT_TRUE(process::run(command).has_value());
  EXPECT_EQ(out, "onethree");
  EXPECT_EQ(err, "two");

  std::string merged;
  command.out = process::captureInto(merged);
  command.err = process::SameAsStdout{};
  ASSERT_TRUE(process::run(command).has_value());
  EXPECT_EQ(merged, "onetwothree");
}

TEST(Run, DrainsLargeOutputOnBothStreamsWithoutStalling) {
  std::string out, err;
  // Far more than a pipe holds, interleaved on both streams.
  auto command = shell("i=0; while [ $i -lt 200 ]; do head -c 8192 /dev/zero; head -c 8192 /dev/zero >&2; i=$((i+1)); done");
  command.out = process::captureInto(out);
  command.err = process::captureInto(err);
  command.timeout = 60s;
  const auto exit = process::run(command);
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->success());
  EXPECT_EQ(out.size(), 200u * 8192u);
  EXPECT_EQ(err.size(), 200u * 8192u);
}

TEST(Run, FeedsInputDataAndNullInput) {
  std::string out;
  process::Command command{.argv = {"cat"}, .in = process::DataInput{std::string(300000, 'x')}};
  command.out = process::captureInto(out);
  ASSERT_TRUE(process::run(command).has_value());
  EXPECT_EQ(out.size(), 300000u);

  out.clear();
  command.in = process::NullInput{};
  ASSERT_TRUE(process::run(command).has_value());
  EXPECT_EQ(out, "");
}

TEST(Run, InputTheChildIgnoresDoesNotHurt) {
  process::Command command{.argv = {"true"}, .in = process::DataInput{std::string(1 << 20, 'x')}};
  const auto exit = process::run(command);
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->success());
}

TEST(Run, KillsAtTheTimeLimitIncludingWhatTheChildStarted) {
  std::string out;
  // The background sleep holds the output pipe open; the kill must reach it.
  auto command = shell("sleep 30 & printf started; wait");
  command.out = process::captureInto(out);
  command.timeout = 300ms;
  const auto begin = std::chrono::steady_clock::now();
  const auto exit = process::run(command);
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->timedOut);
  EXPECT_FALSE(exit->success());
  EXPECT_EQ(exit->describe(), "signal: killed");
  EXPECT_EQ(out, "started");
  EXPECT_LT(took, 10s);
}

TEST(Run, TimeLimitAlsoAppliesWithoutPipes) {
  auto command = shell("sleep 30");
  command.out = process::Discard{};
  command.err = process::Discard{};
  command.timeout = 200ms;
  const auto exit = process::run(command);
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->timedOut);
}

TEST(Run, GivesTheChildExactlyTheEnvironmentAskedFor) {
  std::string out;
  process::Command command{.argv = {"/usr/bin/env"}, .env = std::vector<std::string>{"A=1", "B=2", "A=3"}};
  command.out = process::captureInto(out);
  ASSERT_TRUE(process::run(command).has_value());
  // Each name once, where its last value stood.
  EXPECT_EQ(out, "B=2\nA=3\n");
}

TEST(Run, StartFailuresAreErrors) {
  const auto missing = process::run(process::Command{.argv = {"no-such-program-here"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "exec: \"no-such-program-here\": executable file not found in $PATH");

  const auto missingPath = process::run(process::Command{.argv = {"/nonexistent/tool"}});
  ASSERT_FALSE(missingPath.has_value());
  EXPECT_EQ(missingPath.error().message(), "fork/exec /nonexistent/tool: no such file or directory");

  const auto empty = process::run(process::Command{});
  ASSERT_FALSE(empty.has_value());
}

TEST(Run, WritesStraightIntoAGivenDescriptor) {
  const auto path = std::filesystem::temp_directory_path() / ("process_test_" + std::to_string(::getpid()));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto command = shell("printf to-file");
  command.out = process::FdOutput{fd};
  ASSERT_TRUE(process::run(command).has_value());
  ::close(fd);
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "to-file");
  std::filesystem::remove(path);
}

TEST(RunPipeline, ConnectsEachOutputToTheNextInput) {
  std::string out;
  std::vector<process::Command> commands{shell("printf 'b\\na\\nc\\n'"), {.argv = {"sort"}}, {.argv = {"head", "-n", "2"}}};
  commands.back().out = process::captureInto(out);
  const auto exits = process::runPipeline(commands);
  ASSERT_TRUE(exits.has_value());
  ASSERT_EQ(exits->size(), 3u);
  for (const auto& exit : *exits) EXPECT_TRUE(exit.success());
  EXPECT_EQ(out, "a\nb\n");
}

TEST(RunPipeline, ReportsEveryCommandsExit) {
  std::string out;
  std::vector<process::Command> commands{shell("printf x; exit 4"), {.argv = {"wc", "-c"}}};
  commands.back().out = process::captureInto(out);
  const auto exits = process::runPipeline(commands);
  ASSERT_TRUE(exits.has_value());
  EXPECT_EQ((*exits)[0].code, 4);
  EXPECT_TRUE((*exits)[1].success());
  EXPECT_EQ(out, "1\n");
}

TEST(RunPipeline, AStartFailureReapsWhatAlreadyRan) {
  std::vector<process::Command> commands{shell("sleep 30"), {.argv = {"no-such-program-here"}}};
  const auto begin = std::chrono::steady_clock::now();
  const auto exits = process::runPipeline(commands);
  EXPECT_FALSE(exits.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

TEST(LookPath, SearchesEachDirectoryInOrder) {
  EXPECT_EQ(process::lookPath("sh", "/nonexistent:/bin:/usr/bin"), "/bin/sh");
  EXPECT_EQ(process::lookPath("sh", ""), std::nullopt);
  EXPECT_EQ(process::lookPath("/bin/sh", ""), "/bin/sh");
  EXPECT_EQ(process::lookPath("/etc/passwd", ""), std::nullopt);
}

}  // namespace
