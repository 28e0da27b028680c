#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/errors/error.hpp"

// Runs external commands, alone or as a pipeline, with a fixed set of output
// writers and a fixed child environment, and remembers what the last run was.
namespace executil {

// Where a command's output goes. A writer may also offer one of the
// capabilities below, which is how the executor knows how to empty it before
// a run.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual errors::Status write(std::string_view data) = 0;
};

// An in-memory writer that can be emptied.
class BufferReset {
 public:
  virtual ~BufferReset() = default;
  virtual void Reset() = 0;
};

// A writer backed by a file that can be cut short and rewound.
class FileTruncation {
 public:
  virtual ~FileTruncation() = default;
  virtual errors::Status Truncate(std::int64_t size) = 0;
  // `origin` is SEEK_SET, SEEK_CUR or SEEK_END; the result is the new offset.
  virtual errors::Result<std::int64_t> Seek(std::int64_t offset, int origin) = 0;
};

// Collects everything written to it.
class Buffer final : public Writer, public BufferReset {
 public:
  errors::Status write(std::string_view data) override;
  void Reset() override;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Writes to an open file descriptor that it does not own. A child whose
// output goes to a FileWriter writes to the descriptor itself.
class FileWriter final : public Writer, public FileTruncation {
 public:
  // `name` is how errors refer to the file ("truncate /dev/stdout: ...").
  FileWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  errors::Status write(std::string_view data) override;
  errors::Status Truncate(std::int64_t size) override;
  errors::Result<std::int64_t> Seek(std::int64_t offset, int origin) override;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  int fd_;
  std::string name_;
};

// This process's own standard output and standard error.
FileWriter& Stdout();
FileWriter& Stderr();

// Empties a writer before a run; the no-op reset returns success.
using ResetFunc = std::function<errors::Status()>;

// The reset for `writer`: the buffer's Reset when it is a buffer (checked
// first, so it wins for a writer that is both), truncate-and-rewind when it
// is a file, else the no-op.
ResetFunc resetFunc(Writer& writer);

// What the last run was: the pipeline as one line and the environment the
// children were given.
struct commandLine {
  std::string commands;
  std::vector<std::string> env;
};

class Executor;

// Adjusts a new Executor; only NewExecutor applies options.
using Option = std::function<void(Executor&)>;

class Executor {
 public:
  // Runs `program` with `args`; the program is looked up on PATH when its
  // name holds no "/". A command that ends unsuccessfully returns an error
  // worded like "exit status 1" and sets exitCode().
  errors::Status Run(const std::string& program, const std::vector<std::string>& args);

  // Runs the commands (each: program name, then arguments) as a pipeline,
  // each one's standard output feeding the next one's standard input.
  errors::Status RunWithPipe(const std::vector<std::vector<std::string>>& commands);

  // The last run in record form: {commands:ls -l | wc -l env:[A=1 B=2]}.
  std::string String() const;

  const commandLine& lastCommandLine() const { return commandLine_; }
  // How long the last run that got as far as starting its commands took.
  std::chrono::nanoseconds elapsed() const { return elapsed_; }
  // Exit status (0..255, or -1 when killed by a signal) of the command that
  // failed in the last failing run; 0 while no run has failed.
  int exitCode() const { return exitCode_; }

 private:
  friend Executor NewExecutor(const std::vector<Option>& options);
  friend Option Output(Writer* out, Writer* err);
  friend Option EnableAutoReset();
  friend Option SetEnv(const std::vector<std::string>& entries);

  Executor();

  errors::Status runCmds(const std::vector<std::vector<std::string>>& commands);
  void saveCommandline(const std::vector<std::vector<std::string>>& commands);

  Writer* stdout_;
  Writer* stderr_;
  ResetFunc resetStdout_;
  ResetFunc resetStderr_;
  bool isEnableAutoResetCalled_ = false;
  std::vector<std::string> env_;
  commandLine commandLine_;
  std::chrono::nanoseconds elapsed_{0};
  int exitCode_ = 0;
};

// A new Executor: output to this process's standard output and standard
// error, no resets, this process's environment as it is now; then the
// options, in order.
Executor NewExecutor(const std::vector<Option>& options = {});

template <class... More>
Executor NewExecutor(Option first, More... more) {
  return NewExecutor(std::vector<Option>{std::move(first), Option(std::move(more))...});
}

// The writers for standard output and standard error; nullptr means this
// process's own stream. The writers must outlive the Executor. With auto
// reset already enabled, the resets follow the new writers; otherwise they
// become no-ops.
Option Output(Writer* out, Writer* err);

// Empty the writers in place now before every run.
Option EnableAutoReset();

// Appends the NAME=value entries (entries without "=" or with an empty name
// are dropped) to the child environment; a later entry overrides an earlier
// one of the same name.
Option SetEnv(const std::vector<std::string>& entries);

// Children run in the C locale: LC_ALL=C, LANG=C and an empty SOFTWARE.
Option ResetLocale();

}  // namespace executil
