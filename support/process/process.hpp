#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/errors/error.hpp"

// The one way this code base starts child processes: an argument vector, a
// whole environment, explicit destinations for the three standard streams,
// an optional time limit. Children are always waited for (no zombies) and
// both output streams are drained while the child runs (no deadlock on a
// child that writes a lot to both).
namespace process {

// A child wrote more than its destination could hold.
inline constexpr errors::Sentinel ErrOutputTooLarge{"output too large"};

// Where a child's standard input comes from.
struct NullInput {};                 // /dev/null
struct DataInput { std::string data; };  // fed through a pipe
struct FdInput { int fd; };          // an open descriptor, handed over as is
using Input = std::variant<NullInput, DataInput, FdInput>;

// Where a child's standard output or standard error goes.
struct Discard {};                   // /dev/null
struct Inherit {};                   // this process's own stream
struct FdOutput { int fd; };         // an open descriptor, handed over as is
// Called with each chunk as it arrives, on the calling thread. A sink that
// fails, or runs out of memory, ends the run: the children are killed and
// the run returns the sink's error (ErrOutputTooLarge for the memory).
struct SinkOutput { std::function<errors::Status(std::string_view)> sink; };
// Standard error only: the same destination as standard output, one stream,
// so the two keep the order in which the child wrote them.
struct SameAsStdout {};
using Output = std::variant<Discard, Inherit, FdOutput, SinkOutput, SameAsStdout>;

// The most a capture holds unless told otherwise: far more than any program
// started here prints, far less than would exhaust the memory.
inline constexpr std::size_t kCaptureLimit = std::size_t{64} << 20;

// Collects into a string; the string must outlive the run. Output beyond
// `limit` bytes fails the run with ErrOutputTooLarge.
Output captureInto(std::string& buffer, std::size_t limit = kCaptureLimit);

// The start of a stream, for a log: its first bytes, and how many more the
// child wrote.
struct Head {
  std::string text;
  std::size_t dropped = 0;
};

// Keeps the first `limit` bytes in `head` and counts the rest, which is read
// and dropped: a chatty child is never stopped for it. `head` must outlive
// the run.
Output captureHead(Head& head, std::size_t limit);

struct Command {
  // argv[0] is the program; looked up on PATH when it holds no "/".
  std::vector<std::string> argv;
  // The child's whole environment ("NAME=value"); nullopt inherits ours.
  // When a name occurs more than once the last value wins.
  std::optional<std::vector<std::string>> env;
  Input in = NullInput{};
  Output out = Inherit{};
  Output err = Inherit{};
  // Past this the child is killed (SIGKILL) and the run reports a timeout.
  // A time-limited child runs in a process group of its own, so that the
  // kill also reaches whatever it started; signals sent to this process's
  // group then no longer reach it (see handleTerminationSignals).
  std::optional<std::chrono::nanoseconds> timeout;
  // Descriptors above the standard three that the child keeps open at their
  // own numbers; every other one of ours is closed in the child.
  std::vector<int> passedOn;
};

struct Exit {
  bool exited = false;    // ended through exit(); otherwise by a signal
  int code = -1;          // 0..255 when exited, else -1
  int signal = 0;         // the signal when !exited
  bool timedOut = false;  // killed because the time limit ran out

  bool success() const { return exited && code == 0 && !timedOut; }
  // "exit status 3", "signal: killed", "signal: terminated", ...
  std::string describe() const;
};

// Starts the command and waits for it. An error means it could not start
// (program not found, not executable, pipe or fork failure): its message
// names the program and the reason, e.g. `exec: "lpadmin": executable file
// not found in $PATH`; or that it could not be waited for (`wait: no child
// processes` when SIGCHLD is ignored); or that a sink failed. A child that
// ran and was waited for reports through Exit, whatever its status.
errors::Result<Exit> run(const Command& command);

// Runs the commands as one pipeline: each command's standard output feeds
// the next one's standard input (their own `out`, except the last one's, and
// `in`, except the first one's, are ignored). Returns each command's Exit in
// order. A start failure stops the pipeline: children already started are
// killed and reaped before the error is returned.
errors::Result<std::vector<Exit>> runPipeline(const std::vector<Command>& commands);

// The full path of `program` found on `path` (a PATH value), or nullopt.
// Only absolute directories are searched: an empty or relative element
// would name the working directory, where anyone may have left a program
// of that name. A program that holds a "/" is returned as it is when it is
// executable.
std::optional<std::string> lookPath(const std::string& program, std::string_view path);

// Where programs are looked up: PATH, or when it is not set at all the
// system's standard path for its utilities (never the working directory).
std::string searchPath();

// For a program's start-up, before it runs any child. SIGCHLD goes back to
// its default (a parent may have left it ignored, and then no child can be
// waited for). SIGINT, SIGTERM and SIGHUP, unless they are ignored, first
// kill the process group of the running time-limited child, then end this
// process by the same signal, as their default would.
void handleTerminationSignals();

// A child started in the background (process::start): it runs while this
// process goes on, and is ended (SIGTERM) and waited for when its handle goes
// before it has been waited for, so that none outlives its starter.
class Background {
 public:
  explicit Background(pid_t pid) : pid_(pid) {}
  Background(Background&& other) noexcept;
  Background& operator=(Background&&) = delete;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background();

  pid_t pid() const { return pid_; }
  // How it ended, when it has; nothing while it runs.
  errors::Result<std::optional<Exit>> finished();
  // Waits until it ends.
  errors::Result<Exit> wait();
  // Ends it (SIGTERM) unless it has ended, and waits for it.
  errors::Result<Exit> stop();

 private:
  errors::Result<std::optional<Exit>> reap(int flags);

  pid_t pid_;
  std::optional<Exit> exit_;
};

// Starts the command in the background. Its streams are descriptors handed
// over as they are (NullInput, FdInput, Discard, Inherit, FdOutput,
// SameAsStdout): a pipe would need this process to feed or drain it, so
// DataInput and SinkOutput are refused, as is a time limit.
errors::Result<Background> start(const Command& command);

// For a program that must leave no child behind, at its start-up, before it
// runs any child: SIGCHLD back to its default, and SIGINT, SIGTERM and
// SIGHUP, unless they are ignored, end every child started here that still
// runs (SIGTERM, then a wait for each) and then this process with the status
// a shell script's traps give: 130 for SIGINT, 143 for SIGTERM and SIGHUP.
void endChildrenOnTerminationSignals();

// This process's environment as "NAME=value" entries, the default of a
// Command's `env`.
std::vector<std::string> currentEnvironment();

// The error of a run that did not succeed: the start error, or Exit's text.
errors::Error exitError(const Exit& exit);

}  // namespace process
