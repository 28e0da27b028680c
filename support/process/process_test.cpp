/*
 * Runs real child processes, mostly small shell scripts, and checks what the process library
 * reports about them: exits, captured output, start failures, inherited descriptors, time limits
 * and signal handling. A typical test fills in a command, points its streams at local strings,
 * runs it and compares the result with what the script must have done. Environment variables,
 * signal dispositions, the working folder and descriptor 0 belong to the whole process, so scope
 * guards or a fixture change them and put them back. Tests that install termination handlers do so
 * in a forked copy, and learn about its children through pid files.
 */
#include "support/process/process.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <thread>

#include <gtest/gtest.h>

#include "support/fileio/fileio.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

// The script goes to sh as a single argument, so quoting, redirections and background jobs are the
// shell's work. Streams and time limit keep their defaults until the caller sets them.
process::Command shell(const std::string& script) {
  return process::Command{.argv = {"sh", "-c", script}};
}

// A file that cannot be opened reads as an empty string, not as an error. Callers that pass the
// result to std::stoi therefore wait for the file to exist first.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A fresh folder, removed with everything in it at the end.
using testsupport::TempDir;

// Sets an environment variable, or unsets it for nullopt, until the end of the scope.
class ScopedEnv {
 public:
  // The old value is copied into a string before the variable changes, since the pointer from
  // getenv may not survive setenv or unsetenv. A variable that was unset before is unset again at
  // the end, not left empty.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Held as a pointer, not a copy: the name must outlive the guard, as a string literal does.
  const char* name_;
  std::optional<std::string> previous_;
};

// A signal's disposition, changed until the end of the scope.
class ScopedDisposition {
 public:
  // ::signal installs the new handler and returns the old one in the same call, so the initializer
  // both makes the change and records what the destructor puts back.
  ScopedDisposition(int signal, sighandler_t handler) : signal_(signal), previous_(::signal(signal, handler)) {}
  ~ScopedDisposition() { ::signal(signal_, previous_); }

 private:
  int signal_;
  sighandler_t previous_;
};

// An exit and a death by signal exclude each other in the result: a normal exit has signal 0, and
// a killed child has code -1, which cannot be taken for a real status from 0 to 255.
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
  // One shell writes the three pieces in turn, so their order is fixed: "one" and "three" join on
  // standard output, and merging the streams must put "two" back between them.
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

// Each stream carries 200 * 8192 = 1638400 bytes. A parent that read one stream to its end before
// the other would deadlock: the child would block on the full second pipe and never close the
// first.
TEST(Run, DrainsLargeOutputOnBothStreamsWithoutStalling) {
  std::string out, err;
  // Far more than a pipe holds, interleaved on both streams.
  auto command = shell("i=0; while [ $i -lt 200 ]; do head -c 8192 /dev/zero; head -c 8192 /dev/zero >&2; i=$((i+1)); done");
  command.out = process::captureInto(out);
  command.err = process::captureInto(err);
  // Turns a stall into a failed test instead of one that hangs.
  command.timeout = 60s;
  const auto exit = process::run(command);
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->success());
  EXPECT_EQ(out.size(), 200u * 8192u);
  EXPECT_EQ(err.size(), 200u * 8192u);
}

TEST(Run, FeedsInputDataAndNullInput) {
  std::string out;
  // 300000 bytes exceed the usual 64 KiB of a Linux pipe. cat stops reading once its own output
  // pipe is full, so the parent has to take output while it is still feeding input.
  process::Command command{.argv = {"cat"}, .in = process::DataInput{std::string(300000, 'x')}};
  command.out = process::captureInto(out);
  ASSERT_TRUE(process::run(command).has_value());
  EXPECT_EQ(out.size(), 300000u);

  // Emptied so that the check below cannot be met or missed because of bytes from the first run.
  out.clear();
  command.in = process::NullInput{};
  ASSERT_TRUE(process::run(command).has_value());
  EXPECT_EQ(out, "");
}

// true exits without reading, and 1 << 20 bytes do not fit into a pipe by default, so the parent
// ends up writing to a pipe with no reader. Neither SIGPIPE nor the failed write may turn the
// child's success into an error.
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
  // The shell prints at once and then waits for its background job. If just the shell were killed
  // at 300 ms, the sleep would keep the pipe open for 30 s and the 10 s bound below would fail.
  const auto exit = process::run(command);
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->timedOut);
  EXPECT_FALSE(exit->success());
  EXPECT_EQ(exit->describe(), "signal: killed");
  // Output that arrived before the kill is kept.
  EXPECT_EQ(out, "started");
  EXPECT_LT(took, 10s);
}

// With both outputs discarded there is no captured stream to wait on, so the limit has to hold
// while waiting for the exit itself.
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
  // env is run directly, since a shell in between could add variables of its own. A=1 gives way to
  // the later A=3, which leaves B=2 in front.
  process::Command command{.argv = {"/usr/bin/env"}, .env = std::vector<std::string>{"A=1", "B=2", "A=3"}};
  command.out = process::captureInto(out);
  ASSERT_TRUE(process::run(command).has_value());
  // Each name once, where its last value stood.
  EXPECT_EQ(out, "B=2\nA=3\n");
}

// A bare name is searched for and reported as not found. A name with a slash skips the search, so
// the error comes from the attempt to execute it. A command with no arguments at all must fail
// too.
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
  const TempDir dir;
  const auto path = dir.path() / "out";
  // Close-on-exec applies to this number only; the child still gets the file as its standard
  // output. The descriptor remains the test's to close after the run.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto command = shell("printf to-file");
  command.out = process::FdOutput{fd};
  ASSERT_TRUE(process::run(command).has_value());
  ::close(fd);
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "to-file");
}

TEST(Run, PassesOnTheDescriptorsAskedForAndNoOther) {
  // Two close-on-exec sockets of ours: the child keeps the one passed on,
  // at its number, and writes through it; the other stays ours alone.
  int passed[2];
  int kept[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, passed), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, kept), 0);
  // The group with ":" succeeds only if its redirection does, which means the descriptor is open
  // in the child. A leak would print "leaked" on standard output, where the run's capture catches
  // it.
  const std::string script = "printf through >&" + std::to_string(passed[1]) + "; if { : >&" + std::to_string(kept[1]) +
                             "; } 2>/dev/null; then printf leaked; fi";
  // bash, since other shells take only one-digit descriptors.
  process::Command command{.argv = {"bash", "-c", script}};
  std::string out;
  command.out = process::captureInto(out);
  // Merged so that a complaint from bash, such as a bad descriptor, also breaks the check for
  // empty output.
  command.err = process::SameAsStdout{};
  command.passedOn = {passed[1]};
  const auto ran = process::run(command);
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  EXPECT_TRUE(ran->success()) << ran->describe() << ": " << out;
  EXPECT_EQ(out, "");
  ::close(passed[1]);
  // Our own copy of the writing end is closed by now, so if the child wrote nothing, the read
  // returns 0 instead of blocking forever. "through" has 7 bytes, and the zeroed buffer ends the
  // string for the comparison.
  char buffer[16] = {};
  EXPECT_EQ(::read(passed[0], buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "through");
  for (const int fd : {passed[0], kept[0], kept[1]}) ::close(fd);
}

TEST(RunPipeline, ChildrenHoldNoDescriptorsButTheStandardThree) {
  // Each child names the descriptors from 3 to 9 it holds open: only those
  // this process was itself handed to pass on. A pipe end leaked into a
  // child would keep the next command waiting for the end of its input, or
  // the parent waiting for the end of an output.
  const std::string listOpen =
      "for fd in 3 4 5 6 7 8 9; do if { : >&$fd; } 2>/dev/null; then printf '%s ' $fd; fi; done";
  std::string passedOn;
  // Works out the expected list from this process: a descriptor is inherited if it is open (flags
  // not negative) and not close-on-exec. With only 3 inherited the list is "3 ", in the same
  // format as the script prints.
  for (int fd = 3; fd <= 9; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) passedOn += std::to_string(fd) + " ";
  }
  std::string first, last;
  // The first child lists on standard error because its standard output is the pipe to the second.
  // The second reads its input to the end before listing, so a leaked write end of that pipe would
  // leave it waiting.
  std::vector<process::Command> commands{shell(listOpen + " >&2; printf x"), shell("cat >/dev/null; " + listOpen)};
  commands.front().in = process::DataInput{"input"};
  commands.front().err = process::captureInto(first);
  commands.back().out = process::captureInto(last);
  commands.back().err = process::SameAsStdout{};
  const auto exits = process::runPipeline(commands);
  ASSERT_TRUE(exits.has_value()) << exits.error().message();
  EXPECT_EQ(first, passedOn);
  EXPECT_EQ(last, passedOn);
}

// This process without a standard input for the scope, as a program may be
// started: the next descriptor it opens takes number 0.
class StandardInputClosed {
 public:
  // The copy is made before the close, while there is still something to duplicate.
  StandardInputClosed() : saved_(::dup(STDIN_FILENO)) { ::close(STDIN_FILENO); }
  ~StandardInputClosed() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  // Two guards sharing one saved descriptor would both restore and close it, and the second close
  // could hit a number reused in between.
  StandardInputClosed(const StandardInputClosed&) = delete;
  StandardInputClosed& operator=(const StandardInputClosed&) = delete;

 private:
  int saved_;
};

TEST(Run, StartedWithoutStandardInputEachChildStreamStillGoesWhereAsked) {
  const TempDir dir;
  const auto inputPath = dir.path() / "input";
  std::ofstream(inputPath) << "from the file";
  // Opened while descriptor 0 is still taken, so the file gets another number. Being declared
  // before the guard, it is also closed after standard input has been restored.
  const fileio::UniqueFd input(::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(input);
  const StandardInputClosed closed;

  // Fed through a pipe whose read end is descriptor 0 here.
  std::string fed;
  process::Command feed{.argv = {"cat"}, .in = process::DataInput{"fed"}};
  feed.out = process::captureInto(fed);
  const auto fedExit = process::run(feed);
  ASSERT_TRUE(fedExit.has_value()) << fedExit.error().message();
  EXPECT_TRUE(fedExit->success());
  EXPECT_EQ(fed, "fed");

  // The discarded output's /dev/null is descriptor 0 here, which the
  // child's input takes first.
  std::string errors;
  process::Command copy{.argv = {"cat"}, .in = process::FdInput{input.get()}};
  copy.out = process::Discard{};
  copy.err = process::captureInto(errors);
  // If the child's input were moved onto descriptor 0 before /dev/null had been copied from there,
  // cat's output would go to the file opened read-only, and its write would fail. The exit status
  // shows that.
  const auto copyExit = process::run(copy);
  ASSERT_TRUE(copyExit.has_value()) << copyExit.error().message();
  EXPECT_TRUE(copyExit->success()) << errors;
}

TEST(RunPipeline, ConnectsEachOutputToTheNextInput) {
  std::string out;
  // printf expands the \n sequences itself. The lines b, a, c leave sort as a, b, c, and head
  // keeps the first two.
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
  // The first command fails after writing one byte, the second succeeds and counts that byte. The
  // failure must stay visible although the last command did well.
  std::vector<process::Command> commands{shell("printf x; exit 4"), {.argv = {"wc", "-c"}}};
  commands.back().out = process::captureInto(out);
  const auto exits = process::runPipeline(commands);
  ASSERT_TRUE(exits.has_value());
  EXPECT_EQ((*exits)[0].code, 4);
  EXPECT_TRUE((*exits)[1].success());
  EXPECT_EQ(out, "1\n");
}

TEST(RunPipeline, AStartFailureReapsWhatAlreadyRan) {
  // The first child is already sleeping when the second cannot be started. Waiting for it without
  // ending it would take 30 s, well past the bound of 10 s.
  std::vector<process::Command> commands{shell("sleep 30"), {.argv = {"no-such-program-here"}}};
  const auto begin = std::chrono::steady_clock::now();
  const auto exits = process::runPipeline(commands);
  EXPECT_FALSE(exits.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

TEST(Run, AChildThatCannotBeWaitedForIsAnErrorNotASuccess) {
  // With SIGCHLD ignored the system reaps children itself and waitpid fails.
  const ScopedDisposition ignored(SIGCHLD, SIG_IGN);
  struct Case {
    std::string script;
    std::optional<std::chrono::milliseconds> timeout;
  };
  // Run both with and without a time limit, since the lost status must surface either way. Even
  // "exit 0" has to fail: its status is gone, and success would be a guess.
  const Case cases[] = {{"exit 0", std::nullopt}, {"exit 3", std::nullopt}, {"exit 3", 10000ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script + (c.timeout ? " with a time limit" : ""));
    auto command = shell(c.script);
    if (c.timeout) command.timeout = *c.timeout;
    const auto exit = process::run(command);
    ASSERT_FALSE(exit.has_value());
    EXPECT_EQ(exit.error().message(), "wait: no child processes");
  }
}

TEST(Run, OutputBeyondTheCaptureLimitFailsTheRun) {
  struct Case {
    std::string script;
    std::size_t limit;
    bool fits;
  };
  // The limit is inclusive: 1000 bytes fit a limit of 1000, and 1001 do not. In the last case the
  // endless writer is a background job of the shell, not the direct child.
  const Case cases[] = {
      {"head -c 1000 /dev/zero", 1000, true},
      {"head -c 1001 /dev/zero", 1000, false},
      {"head -c 1000 /dev/zero; head -c 1 /dev/zero >&2", 1000, true},  // each stream has its own limit
      {"exec yes", 1 << 20, false},                                       // never stops by itself
      {"yes & wait", 1 << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string out, err;
    auto command = shell(c.script);
    command.out = process::captureInto(out, c.limit);
    command.err = process::captureInto(err, c.limit);
    const auto exit = process::run(command);
    // Holds for failed runs too: what was kept before the error does not exceed the limit.
    EXPECT_LE(out.size(), c.limit);
    if (c.fits) {
      ASSERT_TRUE(exit.has_value()) << exit.error().message();
      EXPECT_TRUE(exit->success());
      continue;
    }
    ASSERT_FALSE(exit.has_value());
    EXPECT_TRUE(exit.error().is(process::ErrOutputTooLarge));
    EXPECT_EQ(exit.error().message(), "output too large: more than " + std::to_string(c.limit) + " bytes");
  }
}

TEST(Run, AHeadCaptureKeepsTheStartAndCountsTheRestWithoutStoppingTheChild) {
  struct Case {
    std::string script;
    std::size_t limit;
    std::string text;
    std::size_t dropped;
  };
  // With limit 3, "ab", "cd", "ef" keep "abc" and count d, e and f as 3 dropped, however the bytes
  // are split between reads. Limit 0 keeps nothing and counts all 3. The last case drops 999990
  // bytes and the child still finishes.
  const Case cases[] = {
      {"printf abc", 3, "abc", 0},
      {"printf abcd", 3, "abc", 1},
      {"printf ab; printf cd; printf ef", 3, "abc", 3},
      {"printf abc", 0, "", 3},
      {"head -c 1000000 /dev/zero | tr '\\0' e; echo done >&2", 10, "eeeeeeeeee", 1000000 - 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    process::Head head;
    std::string err;
    auto command = shell(c.script);
    command.out = process::captureHead(head, c.limit);
    command.err = process::captureInto(err);
    const auto exit = process::run(command);
    // Passing the limit is no error here, unlike with captureInto.
    ASSERT_TRUE(exit.has_value()) << exit.error().message();
    EXPECT_TRUE(exit->success());
    EXPECT_EQ(head.text, c.text);
    EXPECT_EQ(head.dropped, c.dropped);
  }
}

TEST(Run, ASinkOutOfMemoryFailsTheRunInsteadOfThrowing) {
  struct Case {
    std::string name;
    std::optional<std::chrono::milliseconds> timeout;
  };
  const Case cases[] = {{"without a time limit", std::nullopt}, {"with a time limit", 60000ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto command = shell("exec yes");
    // Throws on its first call. The child never stops by itself, so run has to catch the
    // exception, end the child and return an error; the kind is that of an exceeded limit, with
    // its own message.
    command.out = process::SinkOutput{[](std::string_view) -> errors::Status { throw std::bad_alloc(); }};
    if (c.timeout) command.timeout = *c.timeout;
    const auto exit = process::run(command);
    ASSERT_FALSE(exit.has_value());
    EXPECT_TRUE(exit.error().is(process::ErrOutputTooLarge));
    EXPECT_EQ(exit.error().message(), "output too large: out of memory");
  }
}

TEST(LookPath, SearchesEachDirectoryInOrder) {
  // The missing first folder is passed over, and /bin wins over /usr/bin by order. A name with a
  // slash is not searched for, so the empty path does not matter to /bin/sh; /etc/passwd exists
  // but is not executable, so it is not found.
  EXPECT_EQ(process::lookPath("sh", "/nonexistent:/bin:/usr/bin"), "/bin/sh");
  EXPECT_EQ(process::lookPath("sh", ""), std::nullopt);
  EXPECT_EQ(process::lookPath("/bin/sh", ""), "/bin/sh");
  EXPECT_EQ(process::lookPath("/etc/passwd", ""), std::nullopt);
}

// A program named `name` in the working folder and in its "bin" subfolder
// that leaves a mark when it runs.
class TrapInWorkingFolder : public ::testing::Test {
 protected:
  // The same script goes into both folders, so a search that accepted either "." or "bin" would
  // find it. Both write the same mark, which shows that one of them ran whichever it was.
  void SetUp() override {
    ASSERT_FALSE(work.path().empty());
    std::filesystem::create_directory(work.path() / "bin");
    for (const auto& dir : {std::filesystem::path(work.path()), work.path() / "bin"}) {
      std::ofstream(dir / name) << "#!/bin/sh\necho ran >> '" << mark().string() << "'\n";
      ::chmod((dir / name).c_str(), 0755);
    }
    // Remembered before the change, because the working folder is shared by the whole process.
    previous = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
  }
  // Runs before the fixture's members are destroyed, so the process has left the temporary folder
  // by the time it is removed.
  void TearDown() override { std::filesystem::current_path(previous); }

  std::filesystem::path mark() const { return work.path() / "trap-ran"; }

  const std::string name = "vantrosa-trap";
  TempDir work;
  std::filesystem::path previous;
};

TEST_F(TrapInWorkingFolder, EmptyAndRelativeSearchPathElementsAreSkipped) {
  const std::string absolute = (work.path() / "bin").string();
  struct Case {
    std::string path;
    std::optional<std::string> found;
  };
  // An empty element, as in ":" or "/bin:", traditionally means the working folder, where the
  // program does exist. "bin" names the very folder that is found through its absolute path in the
  // last two cases, so only the form of the element decides.
  const Case cases[] = {
      {"", std::nullopt},
      {":", std::nullopt},
      {":/bin", std::nullopt},
      {"/bin:", std::nullopt},
      {"/bin::/usr/bin", std::nullopt},
      {".", std::nullopt},
      {"./", std::nullopt},
      {"bin", std::nullopt},
      {"bin:/bin", std::nullopt},
      {"/bin:" + absolute, absolute + "/" + name},
      {".:" + absolute, absolute + "/" + name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("PATH=" + c.path);
    EXPECT_EQ(process::lookPath(name, c.path), c.found);
  }
}

TEST_F(TrapInWorkingFolder, NoSearchPathNeverRunsAProgramFromTheWorkingFolder) {
  const std::string notFound = "exec: \"" + name + "\": executable file not found in $PATH";
  struct Case {
    std::optional<std::string> path;
  };
  // The last case removes PATH altogether, so the search falls back to the system's standard path,
  // which does not hold the program either.
  const Case cases[] = {{""}, {":"}, {"/bin::/usr/bin"}, {"."}, {"bin"}, {std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path ? "PATH=" + *c.path : "no PATH");
    const ScopedEnv path("PATH", c.path);
    const auto exit = process::run(process::Command{.argv = {name}});
    ASSERT_FALSE(exit.has_value());
    EXPECT_EQ(exit.error().message(), notFound);
  }
  // Checked once after all cases: the mark would remain if any of them had run the program,
  // whatever error was reported.
  EXPECT_FALSE(std::filesystem::exists(mark()));
}

TEST(SearchPath, WithoutPATHIsTheSystemsStandardAbsolutePath) {
  const ScopedEnv path("PATH", std::nullopt);
  const std::string standard = process::searchPath();
  ASSERT_FALSE(standard.empty());
  std::size_t start = 0;
  // "<=" lets a trailing colon count: for "/bin:" the second round starts at 5, the length, and
  // sees an empty element, which fails the check. Without one, start ends up one past the length
  // and the loop stops.
  while (start <= standard.size()) {
    const std::size_t end = std::min(standard.find(':', start), standard.size());
    EXPECT_TRUE(standard.substr(start, end - start).starts_with('/')) << standard;
    start = end + 1;
  }
  // The standard utilities are still found.
  const auto exit = process::run(shell("exit 0"));
  ASSERT_TRUE(exit.has_value()) << exit.error().message();
  EXPECT_TRUE(exit->success());
}

// In a forked copy of this test (the handlers are process-wide): the signal
// handling set up, then a time-limited child that starts a grandchild and
// records its pid. Returns the copy's pid.
pid_t startSupervisor(const std::filesystem::path& pidFile) {
  // The caller gets the pid, or -1 if the fork failed. The copy goes on below and leaves through
  // _exit, so it does not return into the test runner.
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  process::handleTerminationSignals();
  // The pid is written to a temporary name and then renamed, so the pid file is complete as soon
  // as it exists. The test waits only for its existence and parses it right away.
  auto command = shell("sleep 60 & echo $! > '" + pidFile.string() + ".tmp'; mv '" + pidFile.string() + ".tmp' '" +
                       pidFile.string() + "'; wait");
  command.timeout = 60s;
  (void)process::run(command);  // the copy exits next either way: the test reads the pid file
  ::_exit(0);
}

bool gone(pid_t pid) {
  // A killed process whose parent died stays a zombie until it is reaped.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // In a line such as "123 (sleep) Z 1" the state follows the name in parentheses. The name may
  // itself contain ")", so the last one is searched for; two characters further on is the state.
  const auto afterName = line.rfind(')');
  return afterName != std::string::npos && line.substr(afterName + 2, 1) == "Z";
}

// Polls up to 1000 times 10 ms, about 10 s, and then asks once more, so a condition met during the
// last sleep still counts.
bool waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  return condition();
}

TEST(HandleTerminationSignals, EndTheTimeLimitedChildsGroupThenThisProcessBySameSignal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    const auto pidFile = dir.path() / "grandchild.pid";
    const pid_t supervisor = startSupervisor(pidFile);
    ASSERT_GT(supervisor, 0);
    // If the grandchild never shows up, the supervisor gets SIGKILL instead, so that waitpid below
    // returns. The failure is asserted only after it has been reaped.
    const bool started = waitUntil([&] { return std::filesystem::exists(pidFile); });
    ::kill(supervisor, started ? signal : SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(supervisor, &status, 0), supervisor);
    ASSERT_TRUE(started);
    const pid_t grandchild = std::stoi(readFile(pidFile));
    // The supervisor must die by the signal itself; a handler that merely exited would fail here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    // The grandchild is not a child of this process, so waitpid cannot be used on it and its end
    // is polled for.
    EXPECT_TRUE(waitUntil([&] { return gone(grandchild); })) << "pid " << grandchild;
  }
}

TEST(HandleTerminationSignals, PutsAnIgnoredSIGCHLDBackAndKeepsIgnoredSignalsIgnored) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGCHLD, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    // Called with both signals already ignored. If SIGCHLD stayed ignored, the child's status
    // would be lost and the run below would fail, giving 100 instead of 3. If SIGHUP got a
    // handler, the raise would end the copy by signal and WIFEXITED would be false.
    process::handleTerminationSignals();
    const auto exit = process::run(shell("exit 3"));
    ::raise(SIGHUP);
    ::_exit(exit.has_value() ? exit->code : 100);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

// The children of a forked copy of this test that asked for
// endChildrenOnTerminationSignals: one in the background and one run in the
// foreground, each recording its pid; the copy then waits on the foreground
// one. Returns the copy's pid.
pid_t startParentOfTwo(const std::filesystem::path& dir) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  process::endChildrenOnTerminationSignals();
  // exec replaces the shell with sleep under the same pid, so the recorded $$ is that of the
  // process to be ended.
  const auto recording = [&](const std::string& name) {
    const std::string file = (dir / name).string();
    return shell("echo $$ > '" + file + ".tmp'; mv '" + file + ".tmp' '" + file + "'; exec sleep 60");
  };
  // The handle stays in scope because its destruction would end the child. The foreground child
  // starts only once the background one has recorded its pid, so the existence of foreground.pid
  // means both are running. Exit codes 100 and 101 mark a failed start and a foreground run that
  // returned; neither is a status the test expects.
  auto background = process::start(recording("background.pid"));
  if (!background) ::_exit(100);
  while (!std::filesystem::exists(dir / "background.pid")) std::this_thread::sleep_for(10ms);
  (void)process::run(recording("foreground.pid"));
  ::_exit(101);
}

TEST(EndChildrenOnTerminationSignals, EndsEveryStartedChildThenExitsAsAShellTrapWould) {
  struct Case {
    int signal;
    int status;
  };
  // 130 is 128 + 2 for SIGINT, and 143 is 128 + 15 for SIGTERM. SIGHUP shares 143 and does not
  // give 129.
  for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 143}}) {
    SCOPED_TRACE(::strsignal(c.signal));
    TempDir dir;
    const pid_t parent = startParentOfTwo(dir.path());
    ASSERT_GT(parent, 0);
    const bool started = waitUntil([&] { return std::filesystem::exists(dir.path() / "foreground.pid"); });
    ::kill(parent, started ? c.signal : SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    for (const char* name : {"background.pid", "foreground.pid"}) {
      const pid_t child = std::stoi(readFile(dir.path() / name));
      // Checked without polling: the children have to be ended before their parent exits, not some
      // time later.
      EXPECT_TRUE(gone(child)) << name << " " << child;
    }
  }
}

TEST(Start, RunsTheChildInTheBackgroundUntilItEndsOrIsStopped) {
  auto quick = process::start(shell("exit 4"));
  ASSERT_TRUE(quick.has_value()) << quick.error().message();
  const auto quickExit = quick->wait();
  ASSERT_TRUE(quickExit.has_value()) << quickExit.error().message();
  EXPECT_EQ(quickExit->code, 4);

  auto slow = process::start(shell("exec sleep 60"));
  ASSERT_TRUE(slow.has_value()) << slow.error().message();
  // Two layers: the outer one says whether the query worked, the inner one is empty while the
  // child still runs.
  const auto running = slow->finished();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value());
  const auto stopped = slow->stop();
  ASSERT_TRUE(stopped.has_value()) << stopped.error().message();
  EXPECT_EQ(stopped->signal, SIGTERM);
  // The exit collected by stop stays available, so asking again does not fail on a child already
  // reaped.
  const auto afterwards = slow->finished();
  ASSERT_TRUE(afterwards.has_value() && afterwards->has_value());
  EXPECT_EQ((*afterwards)->signal, SIGTERM);
}

TEST(Start, AHandleThatGoesEndsItsChild) {
  pid_t pid = 0;
  {
    auto child = process::start(shell("exec sleep 60"));
    ASSERT_TRUE(child.has_value()) << child.error().message();
    pid = child->pid();
  }
  // Signal 0 sends nothing and only tests whether the pid exists. It succeeds for a zombie as
  // well, so a failure means that the child was reaped, not just killed.
  EXPECT_NE(::kill(pid, 0), 0) << "pid " << pid << " still there";
}

TEST(Start, WritesStraightIntoAGivenDescriptorAndRefusesPipes) {
  TempDir dir;
  const auto path = dir.path() / "out";
  fileio::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd);
  // Both streams share one file, and the shell writes them in turn, so the order "out", "err" is
  // certain.
  auto command = shell("echo out; echo err >&2");
  command.out = process::FdOutput{fd.get()};
  command.err = process::SameAsStdout{};
  auto child = process::start(command);
  ASSERT_TRUE(child.has_value()) << child.error().message();
  ASSERT_TRUE(child->wait().has_value());
  EXPECT_EQ(readFile(path), "out\nerr\n");

  std::string captured;
  // Each entry adds a single setting that start must refuse: input data, a captured output, a
  // captured error stream or a time limit.
  const std::function<void(process::Command&)> pipes[] = {
      [](process::Command& piped) { piped.in = process::DataInput{"x"}; },
      [&](process::Command& piped) { piped.out = process::captureInto(captured); },
      [&](process::Command& piped) { piped.err = process::captureInto(captured); },
      [](process::Command& piped) { piped.timeout = 1s; },
  };
  for (const auto& pipe : pipes) {
    // A fresh command each round, so that a refusal can come only from the one setting just added.
    process::Command piped = shell("true");
    pipe(piped);
    EXPECT_FALSE(process::start(piped).has_value());
  }
}

}  // namespace
