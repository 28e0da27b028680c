#include "support/executil/executil.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace executil {
namespace {

using Commands = std::vector<std::vector<std::string>>;

// A file that cannot be opened reads as an empty string rather than an error; the callers here all
// compare with non-empty text, so a missing file still fails the test.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A scratch directory removed at the end of the test.
// An open descriptor closed at the end of the test.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    // A negative number means that the call meant to open the descriptor failed, and there is
    // nothing to close.
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Replaces this process's environment for the lifetime of the object, so a
// test can build an executor from a known environment.
class EnvironmentOverride {
 public:
  explicit EnvironmentOverride(const std::vector<std::string>& entries) {
    // The copy has to be taken before clearenv, or there would be nothing left to put back.
    saved_ = process::currentEnvironment();
    ::clearenv();
    apply(entries);
  }
  ~EnvironmentOverride() {
    ::clearenv();
    // The environment is cleared again first, so variables added during the object's lifetime do
    // not survive it.
    apply(saved_);
  }

 private:
  static void apply(const std::vector<std::string>& entries) {
    for (const auto& entry : entries) {
      // The split is at the first equals sign, so "X=a=b" sets X to "a=b". The final 1 lets a
      // later entry replace an earlier one of the same name.
      const auto equals = entry.find('=');
      ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
  }
  std::vector<std::string> saved_;
};

// --- options -------------------------------------------------------------------

TEST(SetEnv, AppendsOnlyNamedEntriesInOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> entries;
    // What SetEnv should add after the inherited entries; the rest of `entries` is expected to be
    // dropped.
    std::vector<std::string> appended;
  };
  const std::vector<Case> cases = {
      {"drops entries without = or without a name", {"A=1", "B", "=C"}, {"A=1"}},
      {"no entries", {}, {}},
      {"empty values and further = signs are kept", {"A=", "X=a=b", "==x"}, {"A=", "X=a=b"}},
      {"duplicates are appended as they come", {"K=1", "K=2"}, {"K=1", "K=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // BASE is the one variable left, so there is no PATH either, which is why the program is given
    // as an absolute path below.
    EnvironmentOverride environment({"BASE=1"});
    Executor executor = NewExecutor(SetEnv(c.entries));
    ASSERT_TRUE(executor.Run("/bin/true", {}));
    // The recorded list keeps duplicates: for the last case it is BASE=1, K=1, K=2. Which of the
    // two values a child sees is checked in the next test.
    std::vector<std::string> expected{"BASE=1"};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(executor.lastCommandLine().env, expected);
  }
}

TEST(Environment, ChildSeesTheLastValueOfEachName) {
  struct Case {
    std::string name;
    std::vector<std::string> processEnv;
    std::vector<Option> options;
    std::string expected;
  };
  // The form ${NAME-unset} without a colon prints "unset" for a missing variable but nothing for
  // one that is set and empty. An empty field in the expected text therefore means set to the
  // empty string.
  const std::string script = R"(printf '%s|%s|%s|%s' "${LANG-unset}" "${LC_ALL-unset}" "${SOFTWARE-unset}" "${EXTRA-unset}")";
  // In the second case "C|C||unset" shows LANG and LC_ALL replaced by C, SOFTWARE emptied and
  // EXTRA absent. In the third, SetEnv comes later and wins for LANG, while LC_ALL keeps the C
  // from ResetLocale.
  const std::vector<Case> cases = {
      {"the process environment is inherited",
       {"LANG=de_DE.UTF-8", "EXTRA=x"}, {}, "de_DE.UTF-8|unset|unset|x"},
      {"ResetLocale overrides an existing LANG",
       {"LANG=de_DE.UTF-8", "SOFTWARE=abc"}, {ResetLocale()}, "C|C||unset"},
      {"a later SetEnv overrides ResetLocale",
       {}, {ResetLocale(), SetEnv({"LANG=fr_FR", "EXTRA=y"})}, "fr_FR|C||y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer output;
    std::vector<Option> options = c.options;
    options.push_back(Output(&output, &output));
    // Optional, so that the executor can be built inside the block below and still exist after the
    // override has ended.
    std::optional<Executor> executor;
    {
      std::vector<std::string> processEnv = c.processEnv;
      // PATH is carried over so that sh can be found. It must be read before the next line clears
      // the environment.
      processEnv.push_back(std::string("PATH=") + std::getenv("PATH"));
      EnvironmentOverride environment(processEnv);
      executor = NewExecutor(options);
    }
    // The real environment is back by now, so the expected values can come only from what the
    // executor took when it was made.
    ASSERT_TRUE(executor->Run("sh", {"-c", script}));
    EXPECT_EQ(output.text(), c.expected);
  }
}

TEST(Environment, IsTakenWhenTheExecutorIsMade) {
  ::setenv("EXECUTIL_TEST_LATE", "before", 1);
  Buffer output;
  // The executor is made while the variable still reads "before"; the setenv that follows must not
  // reach the child.
  Executor executor = NewExecutor(Output(&output, nullptr));
  ::setenv("EXECUTIL_TEST_LATE", "after", 1);
  ASSERT_TRUE(executor.Run("sh", {"-c", "printf %s \"$EXECUTIL_TEST_LATE\""}));
  ::unsetenv("EXECUTIL_TEST_LATE");
  EXPECT_EQ(output.text(), "before");
}

// --- writers and auto reset ------------------------------------------------------

TEST(Output, WhatTheWritersHoldAfterTwoRuns) {
  struct Case {
    std::string name;
    // The buffers are created afresh for each case inside the loop, so a case holds a function
    // that builds the executor around them instead of a finished executor.
    std::function<Executor(Buffer& out, Buffer& err)> make;
    std::string out;
    std::string err;
  };
  const std::vector<std::string> first = {"-c", "printf o1; printf e1 >&2"};
  // Output switches from stdout to stderr and back, so a shared buffer must hold "o2e2o3" if the
  // order across the two streams is kept, while separate buffers hold "o2o3" and "e2".
  const std::vector<std::string> second = {"-c", "printf o2; printf e2 >&2; printf o3"};
  // The last two cases differ only in the order of the options and expect the same text: auto
  // reset has to act on the writers in force at the run, not on those set when the option was
  // applied.
  const std::vector<Case> cases = {
      {"one buffer for both, auto reset: only the last run, in the order written",
       [](Buffer& out, Buffer&) { return NewExecutor(Output(&out, &out), EnableAutoReset()); },
       "o2e2o3", ""},
      {"one buffer for both, no reset: both runs accumulate",
       [](Buffer& out, Buffer&) { return NewExecutor(Output(&out, &out)); },
       "o1e1o2e2o3", ""},
      {"two buffers, auto reset after Output",
       [](Buffer& out, Buffer& err) { return NewExecutor(Output(&out, &err), EnableAutoReset()); },
       "o2o3", "e2"},
      {"auto reset before Output follows the new writers",
       [](Buffer& out, Buffer& err) { return NewExecutor(EnableAutoReset(), Output(&out, &err)); },
       "o2o3", "e2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out;
    Buffer err;
    Executor executor = c.make(out, err);
    ASSERT_TRUE(executor.Run("sh", first));
    ASSERT_TRUE(executor.Run("sh", second));
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(err.text(), c.err);
  }
}

TEST(Output, MissingWritersMeanThisProcesssStreams) {
  testsupport::TempDir dir;
  const auto outPath = dir.path() / "out";
  const auto errPath = dir.path() / "err";
  OwnedFd outFile(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  OwnedFd errFile(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  std::fflush(stdout);
  std::fflush(stderr);
  OwnedFd savedOut(::dup(STDOUT_FILENO));
  OwnedFd savedErr(::dup(STDERR_FILENO));
  ::dup2(outFile.get(), STDOUT_FILENO);
  ::dup2(errFile.get(), STDERR_FILENO);

  Buffer unused;
  Executor executor = NewExecutor(Output(&unused, &unused), Output(nullptr, nullptr));
  const auto ran = executor.Run("sh", {"-c", "printf to-out; printf to-err >&2"});

  ::dup2(savedOut.get(), STDOUT_FILENO);
  ::dup2(savedErr.get(), STDERR_FILENO);
  ASSERT_TRUE(ran);
  EXPECT_EQ(readFile(outPath), "to-out");
  EXPECT_EQ(readFile(errPath), "to-err");
  EXPECT_EQ(unused.text(), "");
}

TEST(Output, FileWriterIsEmptiedBeforeEachRunWithAutoReset) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "log";
  OwnedFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
  FileWriter writer(file.get(), path.string());
  Executor executor = NewExecutor(Output(&writer, &writer), EnableAutoReset());
  ASSERT_TRUE(executor.Run("printf", {"a much longer first output"}));
  ASSERT_TRUE(executor.Run("sh", {"-c", "printf short; printf ' and err' >&2"}));
  EXPECT_EQ(readFile(path), "short and err");
}

TEST(Output, LargeOutputOnBothStreamsIsCollectedWhole) {
  Buffer out;
  Buffer err;
  Executor executor = NewExecutor(Output(&out, &err));
  // Both amounts are far more than a pipe can hold, so the child blocks unless its output is
  // drained while it runs. The different letters and sizes would also reveal swapped or mixed
  // streams.
  ASSERT_TRUE(executor.Run(
      "sh", {"-c", "head -c 3000000 /dev/zero | tr '\\0' o; head -c 2000000 /dev/zero | tr '\\0' e >&2"}));
  EXPECT_EQ(out.text(), std::string(3000000, 'o'));
  EXPECT_EQ(err.text(), std::string(2000000, 'e'));
}

// A writer that refuses everything, to see how a failing destination surfaces.
class FailingWriter final : public Writer {
 public:
  // Refuses even the first write, so a run that prints anything meets the error.
  errors::Status write(std::string_view) override { return errors::fail("disk full"); }
};

TEST(Output, WriterFailureIsReportedWhenTheCommandSucceeded) {
  FailingWriter failing;
  Buffer err;
  Executor executor = NewExecutor(Output(&failing, &err));
  // printf itself exits with 0, so the writer's error is the one thing that can make the run fail.
  const auto ran = executor.Run("printf", {"data"});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message(), "disk full");

  // The writer fails here as well, but the command's own exit status takes precedence over it.
  const auto failed = executor.Run("sh", {"-c", "printf data; exit 5"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "exit status 5");
}

// Records which of its capabilities was used.
class BothCapabilities final : public Writer, public BufferReset, public FileTruncation {
 public:
  errors::Status write(std::string_view) override { return {}; }
  void Reset() override { calls += "Reset;"; }
  errors::Status Truncate(std::int64_t) override {
    calls += "Truncate;";
    return {};
  }
  errors::Result<std::int64_t> Seek(std::int64_t, int) override {
    calls += "Seek;";
    return 0;
  }
  std::string calls;
};

// A file whose truncation or rewinding fails.
class BrokenFile final : public Writer, public FileTruncation {
 public:
  // With both flags false it acts as a working file that simply logs its calls.
  BrokenFile(bool truncateFails, bool seekFails) : truncateFails_(truncateFails), seekFails_(seekFails) {}
  errors::Status write(std::string_view) override { return {}; }
  errors::Status Truncate(std::int64_t size) override {
    // Logged before the failure is returned, so the log also contains the attempt that failed.
    calls += "Truncate(" + std::to_string(size) + ");";
    if (truncateFails_) return errors::fail("truncate refused");
    return {};
  }
  errors::Result<std::int64_t> Seek(std::int64_t offset, int origin) override {
    calls += "Seek(" + std::to_string(offset) + "," + std::to_string(origin) + ");";
    if (seekFails_) return errors::fail("seek refused");
    return offset;
  }
  std::string calls;

 private:
  bool truncateFails_;
  bool seekFails_;
};

// Has neither BufferReset nor FileTruncation, which leaves a reset nothing to call.
class PlainWriter final : public Writer {
 public:
  errors::Status write(std::string_view data) override {
    text.append(data);
    return {};
  }
  std::string text;
};

TEST(ResetFunc, ChosenByWriterCapability) {
  struct Case {
    std::string name;
    // Each check makes its own writer type and passes it to the reset function it is given, so one
    // table can cover unrelated classes.
    std::function<void(const std::function<void(Writer&)>& reset)> check;
  };
  const std::vector<Case> cases = {
      {"a buffer is emptied",
       [](const auto& reset) {
         Buffer buffer;
         ASSERT_TRUE(buffer.write("old"));
         reset(buffer);
         EXPECT_EQ(buffer.text(), "");
       }},
      {"a writer with both capabilities gets the buffer reset",
       [](const auto& reset) {
         BothCapabilities writer;
         reset(writer);
         EXPECT_EQ(writer.calls, "Reset;");
       }},
      {"a file is truncated to 0, then rewound to the start",
       [](const auto& reset) {
         BrokenFile file(false, false);
         reset(file);
         EXPECT_EQ(file.calls, "Truncate(0);Seek(0," + std::to_string(SEEK_SET) + ");");
       }},
      {"any other writer is left alone",
       [](const auto& reset) {
         PlainWriter writer;
         ASSERT_TRUE(writer.write("kept"));
         reset(writer);
         EXPECT_EQ(writer.text, "kept");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The writer arrives as a plain Writer&, so its abilities have to be discovered at run time.
    // The first call picks the reset and the second performs it; success is required even for the
    // writer that is left alone.
    c.check([](Writer& writer) { ASSERT_TRUE(resetFunc(writer)()); });
  }
}

TEST(ResetFunc, FileFailuresAreWrappedAndStopAtTheFirst) {
  struct Case {
    std::string name;
    bool truncateFails;
    bool seekFails;
    std::string message;
    std::string calls;
  };
  const std::string seekCall = "Seek(0," + std::to_string(SEEK_SET) + ");";
  // When both would fail, the message is that of the truncation and the log has no Seek, because
  // the first failure ends the reset.
  const std::vector<Case> cases = {
      {"truncate fails", true, false, "reset writer: truncate refused", "Truncate(0);"},
      {"seek fails", false, true, "reset writer: seek refused", "Truncate(0);" + seekCall},
      {"both fail", true, true, "reset writer: truncate refused", "Truncate(0);"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrokenFile file(c.truncateFails, c.seekFails);
    const auto reset = resetFunc(file)();
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error().message(), c.message);
    // The message has gained the prefix "reset writer: ", but the original error must remain
    // reachable as the cause.
    ASSERT_NE(reset.error().cause(), nullptr);
    EXPECT_EQ(file.calls, c.calls);
  }
}

TEST(ResetFunc, ProcessStreamsAreFiles) {
  // The cast starts from Writer*, so it finds the capability through the base class, just as a
  // reset that receives a Writer has to.
  EXPECT_NE(dynamic_cast<FileTruncation*>(static_cast<Writer*>(&Stdout())), nullptr);
  EXPECT_NE(dynamic_cast<FileTruncation*>(static_cast<Writer*>(&Stderr())), nullptr);
  EXPECT_EQ(Stdout().fd(), STDOUT_FILENO);
  EXPECT_EQ(Stderr().fd(), STDERR_FILENO);
}

TEST(AutoReset, AFileThatCannotBeTruncatedFailsEveryRunBeforeItStarts) {
  struct Case {
    std::string name;
    bool pipeIsStdout;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"stdout", true, "reset writer for stdout: reset writer: truncate pipe: invalid argument"},
      {"stderr", false, "reset writer for stderr: reset writer: truncate pipe: invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    OwnedFd readEnd(fds[0]);
    OwnedFd writeEnd(fds[1]);
    FileWriter pipeWriter(writeEnd.get(), "pipe");
    Buffer buffer;
    Executor executor = c.pipeIsStdout ? NewExecutor(Output(&pipeWriter, &buffer), EnableAutoReset())
                                       : NewExecutor(Output(&buffer, &pipeWriter), EnableAutoReset());
    const auto marker = dir.path() / "started";
    for (int run = 0; run < 2; ++run) {
      const auto ran = executor.Run("touch", {marker.string()});
      ASSERT_FALSE(ran);
      EXPECT_EQ(ran.error().message(), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(executor.lastCommandLine().commands, "touch " + marker.string());
    EXPECT_EQ(executor.elapsed(), std::chrono::nanoseconds(0));
  }
}

// --- running and exit status -------------------------------------------------------

TEST(Run, ResultAndExitCode) {
  struct Case {
    std::string name;
    Commands commands;
    std::string error;  // empty: success
    int exitCode;
  };
  // A signal gives the exit code -1. A program that is not found leaves the code at its initial 0,
  // since no exit status was obtained. When both commands of a pipeline fail, with 3 and 4, the
  // first one's status is reported.
  const std::vector<Case> cases = {
      {"success", {{"true"}}, "", 0},
      {"false", {{"false"}}, "exit status 1", 1},
      {"a status above 1", {{"sh", "-c", "exit 7"}}, "exit status 7", 7},
      {"status 255", {{"sh", "-c", "exit 255"}}, "exit status 255", 255},
      {"killed by a signal", {{"sh", "-c", "kill -TERM $$"}}, "signal: terminated", -1},
      {"program not found", {{"executil-no-such-program"}},
       "exec: \"executil-no-such-program\": executable file not found in $PATH", 0},
      {"pipeline, first fails", {{"sh", "-c", "exit 3"}, {"sh", "-c", "cat; exit 4"}}, "exit status 3", 3},
      {"pipeline, last fails", {{"printf", "x"}, {"sh", "-c", "cat >/dev/null; exit 4"}}, "exit status 4", 4},
      {"pipeline, all succeed", {{"printf", "x"}, {"cat"}, {"cat"}}, "", 0},
      {"pipeline, a later program not found", {{"true"}, {"executil-no-such-program"}},
       "exec: \"executil-no-such-program\": executable file not found in $PATH", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer output;
    Executor executor = NewExecutor(Output(&output, &output));
    const auto ran = executor.RunWithPipe(c.commands);
    if (c.error.empty()) {
      // The streamed part is evaluated only if the expectation fails, so error() is not called on
      // a successful result.
      EXPECT_TRUE(ran) << ran.error().message();
    } else {
      ASSERT_FALSE(ran);
      EXPECT_EQ(ran.error().message(), c.error);
    }
    EXPECT_EQ(executor.exitCode(), c.exitCode);
  }
}

TEST(Run, ExitCodeKeepsTheLastFailureAcrossSuccessfulRuns) {
  Buffer output;
  Executor executor = NewExecutor(Output(&output, &output));
  ASSERT_FALSE(executor.Run("sh", {"-c", "exit 9"}));
  ASSERT_TRUE(executor.Run("true", {}));
  // Success does not clear the code, and neither does the missing program below; it moves from 9
  // to 1 only when another command exits with a failure. A caller must therefore look at the
  // result of Run first.
  EXPECT_EQ(executor.exitCode(), 9);
  ASSERT_FALSE(executor.Run("executil-no-such-program", {}));
  EXPECT_EQ(executor.exitCode(), 9);
  ASSERT_FALSE(executor.Run("false", {}));
  EXPECT_EQ(executor.exitCode(), 1);
}

TEST(Run, PipelineFeedsEachCommandIntoTheNext) {
  struct Case {
    std::string name;
    Commands commands;
    std::string out;
  };
  // In the last case printf reuses the format "%s|" for each argument. "one two" passed whole
  // gives "one two|three|", whereas splitting it at the space would give "one|two|three|".
  const std::vector<Case> cases = {
      {"two commands", {{"printf", "a\\nb\\nc\\n"}, {"wc", "-l"}}, "3\n"},
      {"three commands", {{"printf", "b\\na\\nc\\n"}, {"sort"}, {"head", "-n", "1"}}, "a\n"},
      {"arguments with spaces stay whole", {{"printf", "%s|", "one two", "three"}, {"cat"}}, "one two|three|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out;
    Buffer err;
    Executor executor = NewExecutor(Output(&out, &err));
    ASSERT_TRUE(executor.RunWithPipe(c.commands));
    // Some versions of wc pad the count with leading spaces, which are skipped before comparing.
    EXPECT_EQ(out.text().substr(out.text().find_first_not_of(' ')), c.out);
    EXPECT_EQ(err.text(), "");
  }
}

TEST(Run, EveryCommandOfAPipelineWritesToStderr) {
  Buffer out;
  Buffer err;
  Executor executor = NewExecutor(Output(&out, &err));
  // The second command swallows "piped", so nothing is left for the stdout buffer.
  ASSERT_TRUE(executor.RunWithPipe({{"sh", "-c", "printf first >&2; printf piped"},
                                    {"sh", "-c", "cat >/dev/null; printf second >&2"}}));
  EXPECT_EQ(out.text(), "");
  EXPECT_NE(err.text().find("first"), std::string::npos);
  EXPECT_NE(err.text().find("second"), std::string::npos);
  // Finding both words in a total of 11 characters means that nothing was lost or added, without
  // relying on which command wrote first.
  EXPECT_EQ(err.text().size(), std::string("firstsecond").size());
}

TEST(Run, OneBufferForBothStreamsInAPipeline) {
  Buffer output;
  Executor executor = NewExecutor(Output(&output, &output), EnableAutoReset());
  // The count and "done" come from the same shell, one after the other, so their order in the
  // shared buffer is fixed. The lines x and y go into the pipe and must not appear in it.
  ASSERT_TRUE(executor.RunWithPipe({{"printf", "x\\ny\\n"}, {"sh", "-c", "wc -l; printf done >&2"}}));
  EXPECT_EQ(output.text(), "2\ndone");
}

TEST(Run, RefusesWhatCannotBeRun) {
  struct Case {
    std::string name;
    Commands commands;
    std::string error;
  };
  // One unusable command refuses the whole pipeline, even when an earlier one such as "true" could
  // run.
  const std::vector<Case> cases = {
      {"no commands", {}, "no command to run"},
      {"a command without words", {{"true"}, {}}, "command without a program name"},
      {"an empty program name", {{""}}, "command without a program name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer output;
    Executor executor = NewExecutor(Output(&output, &output));
    const auto ran = executor.RunWithPipe(c.commands);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message(), c.error);
  }
}

TEST(Run, ElapsedCoversTheRun) {
  Executor executor = NewExecutor();
  EXPECT_EQ(executor.elapsed(), std::chrono::nanoseconds(0));
  ASSERT_TRUE(executor.Run("sleep", {"0.05"}));
  // Only a lower bound is checked, as a busy machine can make the run take much longer than the 50
  // ms of sleep.
  EXPECT_GE(executor.elapsed(), std::chrono::milliseconds(50));
}

// --- the recorded command line --------------------------------------------------------

TEST(String, RecordsTheAttemptedRun) {
  struct Case {
    std::string name;
    Commands commands;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one command", {{"uname", "-m"}}, "{commands:uname -m env:[X=1 Y=2]}"},
      {"a pipeline", {{"ls", "-l"}, {"wc", "-l"}}, "{commands:ls -l | wc -l env:[X=1 Y=2]}"},
      {"a failing run is recorded too", {{"executil-no-such-program", "a"}},
       "{commands:executil-no-such-program a env:[X=1 Y=2]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer output;
    std::optional<Executor> executor;
    {
      EnvironmentOverride environment({});
      executor = NewExecutor(SetEnv({"X=1", "Y=2"}), Output(&output, &output));
    }
    (void)executor->RunWithPipe(c.commands);  // some cases fail on purpose: the output is what is checked
    EXPECT_EQ(executor->String(), c.expected);
  }
}

TEST(String, NewExecutorHasAnEmptyRecord) {
  // Keeps the variables of the test process out of the expected text.
  EnvironmentOverride environment({});
  EXPECT_EQ(NewExecutor().String(), "{commands: env:[]}");
}

}  // namespace
}  // namespace executil
