#include "support/process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <new>
#include <thread>

#include <fmt/format.h>

#include "support/fileio/fileio.hpp"

extern char** environ;

namespace process {
namespace {

using Clock = std::chrono::steady_clock;

// The process group of the running time-limited child, 0 while none runs;
// read by the termination-signal handler. The client runs one child at a
// time, so one slot is enough.
std::atomic<pid_t> runningGroup{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The children started here and not yet waited for, read by the handler of
// endChildrenOnTerminationSignals. A child beyond the last slot is not
// tracked: nothing here runs that many at once.
constexpr std::size_t kTrackedChildren = 64;
std::atomic<pid_t> startedChildren[kTrackedChildren];

void track(pid_t pid) {
  for (auto& slot : startedChildren) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void untrack(pid_t pid) {
  for (auto& slot : startedChildren) {
    pid_t expected = pid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

sigset_t terminationSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kTerminationSignals) sigaddset(&set, signal);
  return set;
}

// Holds the termination signals back in this thread while it lives, so that
// one arriving between a child's start and the recording of its group still
// finds the group to end.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    const sigset_t held = terminationSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Async-signal-safe only: the group is killed outright (nothing of its
// output will be read any more, and a background job of a shell ignores
// SIGINT), then the default action ends this process by the same signal.
void endRunningGroupThenThisProcess(int signal) {
  const pid_t group = runningGroup.load();
  if (group > 0) ::kill(-group, SIGKILL);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Async-signal-safe only: every started child is asked to end and waited
// for, then this process ends as a shell script's trap would end it.
void endStartedChildrenThenExit(int signal) {
  if (const pid_t group = runningGroup.load(); group > 0) ::kill(-group, SIGTERM);
  for (const auto& slot : startedChildren) {
    if (const pid_t pid = slot.load(); pid > 0) ::kill(pid, SIGTERM);
  }
  for (const auto& slot : startedChildren) {
    const pid_t pid = slot.load();
    while (pid > 0 && ::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::_exit(signal == SIGINT ? 130 : 143);
}

void installTerminationHandler(void (*handler)(int)) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(SIGCHLD, &defaultAction, nullptr);

  for (const int signal : kTerminationSignals) {
    struct sigaction current {};
    // An ignored signal stays ignored, as whoever started us meant it (nohup).
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = terminationSignalSet();
    ::sigaction(signal, &action, nullptr);
  }
}

Exit exitFromStatus(int status) {
  Exit exit;
  if (WIFEXITED(status)) {
    exit.exited = true;
    exit.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit.signal = WTERMSIG(status);
  }
  return exit;
}

struct Pipe {
  fileio::UniqueFd read;
  fileio::UniqueFd write;
};

// A descriptor opened for a child: close-on-exec, so that only the child it
// is handed to gets it, and numbered above the standard three. A process
// started without one of those would otherwise give its number to the next
// descriptor opened, and the child's dup2 onto the standard descriptors
// could overwrite it before its own turn, or, onto the very same number,
// change nothing: macOS then keeps it close-on-exec (glibc clears the flag)
// and the child starts without that stream.
errors::Result<fileio::UniqueFd> forChild(fileio::UniqueFd fd) {
  if (fd.get() <= STDERR_FILENO) {
    fileio::UniqueFd moved(::fcntl(fd.get(), F_DUPFD, STDERR_FILENO + 1));
    if (!moved) return errors::fail(errors::fromErrno("fcntl", errno));
    fd = std::move(moved);
  }
  if (::fcntl(fd.get(), F_SETFD, FD_CLOEXEC) != 0) return errors::fail(errors::fromErrno("fcntl", errno));
  return fd;
}

// macOS has no pipe2, so close-on-exec is set right after the pipe is made:
// a child started by another thread in between would inherit both ends, but
// children are started from one thread at a time here (the client has a
// single thread when it starts them, the tests that start them from a
// second thread wait on it meanwhile, and the picker starts none).
errors::Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe(fds) != 0) return errors::fail(errors::fromErrno("pipe", errno));
  fileio::UniqueFd readEnd(fds[0]);
  fileio::UniqueFd writeEnd(fds[1]);
  auto read = forChild(std::move(readEnd));
  if (!read) return std::unexpected(read.error());
  auto write = forChild(std::move(writeEnd));
  if (!write) return std::unexpected(write.error());
  return Pipe{std::move(*read), std::move(*write)};
}

errors::Result<fileio::UniqueFd> openDevNull(int flags) {
  fileio::UniqueFd fd(::open("/dev/null", flags | O_CLOEXEC));
  if (!fd) return errors::fail(errors::fromErrno("open", "/dev/null", errno));
  return forChild(std::move(fd));
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The environment as the child gets it: every name once, the last value winning.
std::vector<std::string> dedupEnv(const std::vector<std::string>& env) {
  std::map<std::string, std::size_t> lastIndex;
  for (std::size_t i = 0; i < env.size(); ++i) {
    lastIndex[env[i].substr(0, env[i].find('='))] = i;
  }
  std::vector<std::string> result;
  for (std::size_t i = 0; i < env.size(); ++i) {
    if (lastIndex[env[i].substr(0, env[i].find('='))] == i) result.push_back(env[i]);
  }
  return result;
}

std::vector<char*> cStrings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The parent's side of one child's stream: data to feed it or a sink for
// what it writes.
struct Stream {
  fileio::UniqueFd fd;
  std::string pending;  // input still to write
  std::size_t written = 0;
  std::function<errors::Status(std::string_view)> sink;  // output destination
};

struct Child {
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;
};

// The descriptors one child is started with; the fileio::UniqueFd members keep what the
// parent opened alive until the child has been spawned.
struct ChildFds {
  int in = -1, out = -1, err = -1;
  bool errSameAsOut = false;
  std::vector<fileio::UniqueFd> owned;
};

class Runner {
 public:
  // Sets up one child's descriptors and the parent-side streams.
  errors::Status prepareOutput(const Output& output, int& childFd, ChildFds& fds, int inherited) {
    if (std::holds_alternative<Inherit>(output)) {
      childFd = inherited;
    } else if (std::holds_alternative<Discard>(output)) {
      auto devNull = openDevNull(O_WRONLY);
      if (!devNull) return std::unexpected(devNull.error());
      childFd = devNull->get();
      fds.owned.push_back(std::move(*devNull));
    } else if (const auto* fdOutput = std::get_if<FdOutput>(&output)) {
      childFd = fdOutput->fd;
    } else if (const auto* sinkOutput = std::get_if<SinkOutput>(&output)) {
      auto pipe = makePipe();
      if (!pipe) return std::unexpected(pipe.error());
      childFd = pipe->write.get();
      fds.owned.push_back(std::move(pipe->write));
      streams_.push_back(Stream{std::move(pipe->read), {}, 0, sinkOutput->sink});
    }
    return {};
  }

  errors::Status prepareInput(const Input& input, int& childFd, ChildFds& fds) {
    if (std::holds_alternative<NullInput>(input)) {
      auto devNull = openDevNull(O_RDONLY);
      if (!devNull) return std::unexpected(devNull.error());
      childFd = devNull->get();
      fds.owned.push_back(std::move(*devNull));
    } else if (const auto* fdInput = std::get_if<FdInput>(&input)) {
      childFd = fdInput->fd;
    } else if (const auto* dataInput = std::get_if<DataInput>(&input)) {
      auto pipe = makePipe();
      if (!pipe) return std::unexpected(pipe.error());
      childFd = pipe->read.get();
      fds.owned.push_back(std::move(pipe->read));
      if (::fcntl(pipe->write.get(), F_SETFL, O_NONBLOCK) != 0) {
        return errors::fail(errors::fromErrno("fcntl", errno));
      }
      streams_.push_back(Stream{std::move(pipe->write), dataInput->data, 0, {}});
    }
    return {};
  }

  errors::Status spawn(const Command& command, const ChildFds& fds, bool ownProcessGroup) {
    if (command.argv.empty() || command.argv[0].empty()) {
      return errors::fail("exec: no command");
    }
    const std::string& program = command.argv[0];
    std::string path = program;
    if (program.find('/') == std::string::npos) {
      auto found = lookPath(program, searchPath());
      if (!found) {
        return errors::fail(fmt::format("exec: \"{}\": executable file not found in $PATH", program));
      }
      path = *found;
    }

    std::vector<std::string> argv = command.argv;
    std::vector<std::string> env;
    if (command.env) {
      env = dedupEnv(*command.env);
    } else {
      env = currentEnvironment();
    }
    auto argvPointers = cStrings(argv);
    auto envPointers = cStrings(env);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // dup2 onto the standard descriptors also clears close-on-exec there.
    posix_spawn_file_actions_adddup2(&actions, fds.in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds.out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds.errSameAsOut ? fds.out : fds.err, STDERR_FILENO);
    // A dup2 of a descriptor onto itself clears close-on-exec, and only that.
    for (const int fd : command.passedOn) posix_spawn_file_actions_adddup2(&actions, fd, fd);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    if (ownProcessGroup) {
      // A time-limited child gets its own group so that the kill at the limit
      // also reaches whatever it started and nothing keeps our pipes open.
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = -1;
    const TerminationSignalsHeld held;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return errors::fail(errors::fromErrno("fork/exec", path, rc));
    children_.push_back(Child{pid});
    track(pid);
    if (ownProcessGroup) runningGroup.store(pid);
    return {};
  }

  // Feeds inputs and drains outputs until every stream is closed, then reaps
  // the children. At the deadline the children are killed.
  void pump(std::optional<Clock::time_point> deadline, bool groupKill) {
    bool killed = false;
    std::optional<Clock::time_point> drainLimit;
    while (true) {
      std::vector<pollfd> polls;
      std::vector<std::size_t> owners;
      for (std::size_t i = 0; i < streams_.size(); ++i) {
        if (!streams_[i].fd) continue;
        const bool isInput = !streams_[i].sink;
        polls.push_back(pollfd{streams_[i].fd.get(), static_cast<short>(isInput ? POLLOUT : POLLIN), 0});
        owners.push_back(i);
      }
      if (polls.empty()) break;

      int waitMs = -1;
      const auto now = Clock::now();
      if (deadline && !killed) {
        if (now >= *deadline) {
          killChildren(groupKill);
          killed = true;
          timedOut_ = true;
          // Something outside our reach may still hold a pipe; give up on it soon.
          drainLimit = now + std::chrono::seconds(1);
          continue;
        }
        waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count());
      } else if (drainLimit) {
        if (now >= *drainLimit) break;
        waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*drainLimit - now).count());
      }

      const int ready = ::poll(polls.data(), polls.size(), waitMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (std::size_t p = 0; p < polls.size(); ++p) {
        if (polls[p].revents == 0) continue;
        Stream& stream = streams_[owners[p]];
        if (stream.sink) {
          readSome(stream);
        } else {
          writeSome(stream, polls[p].revents);
        }
      }
      if (failure_ && !killed) {
        killChildren(groupKill);
        killed = true;
        drainLimit = Clock::now() + std::chrono::seconds(1);
      }
    }
    streams_.clear();
    reapAll(deadline, groupKill, killed);
  }

  void killChildren(bool groupKill) {
    for (const auto& child : children_) {
      if (child.reaped) continue;
      ::kill(groupKill ? -child.pid : child.pid, SIGKILL);
    }
  }

  // Why the run as a whole failed: a sink's error or a failed wait.
  const std::optional<errors::Error>& failure() const { return failure_; }

  std::vector<Exit> exits() const {
    std::vector<Exit> result;
    for (const auto& child : children_) {
      Exit exit = exitFromStatus(child.status);
      exit.timedOut = timedOut_;
      result.push_back(exit);
    }
    return result;
  }

  // Kills and reaps whatever was started, for a run that cannot go on.
  void abandon(bool groupKill) {
    streams_.clear();
    killChildren(groupKill);
    reapAll(std::nullopt, groupKill, true);
  }

 private:
  void readSome(Stream& stream) {
    char buffer[65536];
    const ssize_t n = ::read(stream.fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      if (auto taken = deliver(stream, std::string_view(buffer, static_cast<std::size_t>(n))); !taken) {
        if (!failure_) failure_ = std::move(taken.error());
        stream.fd.reset();
      }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      stream.fd.reset();
    }
  }

  // The sink's own result; running out of memory there is a failure of the
  // run like any other, not an exception for the caller.
  static errors::Status deliver(Stream& stream, std::string_view chunk) {
    try {
      return stream.sink(chunk);
    } catch (const std::bad_alloc&) {
      return errors::fail(errors::Error::wrap("output too large: out of memory", ErrOutputTooLarge));
    }
  }

  static void writeSome(Stream& stream, short revents) {
    if ((revents & (POLLERR | POLLHUP)) != 0 || stream.written == stream.pending.size()) {
      stream.fd.reset();
      return;
    }
    const ssize_t n = ::write(stream.fd.get(), stream.pending.data() + stream.written,
                              stream.pending.size() - stream.written);
    if (n > 0) {
      stream.written += static_cast<std::size_t>(n);
      if (stream.written == stream.pending.size()) stream.fd.reset();
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      stream.fd.reset();  // the child stopped reading; that is its business
    }
  }

  void reapAll(std::optional<Clock::time_point> deadline, bool groupKill, bool killed) {
    for (auto& child : children_) {
      while (!child.reaped) {
        const int flags = (deadline && !killed) ? WNOHANG : 0;
        const pid_t rc = ::waitpid(child.pid, &child.status, flags);
        if (rc == child.pid) {
          child.reaped = true;
          untrack(child.pid);
        } else if (rc < 0 && errno != EINTR) {
          // Nothing is known of how it ended: never a success.
          if (!failure_) failure_ = errors::fromErrno("wait", errno);
          child.reaped = true;
          untrack(child.pid);
        } else if (rc == 0) {
          if (Clock::now() >= *deadline) {
            killChildren(groupKill);
            killed = true;
            timedOut_ = true;
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }
      }
    }
    if (groupKill) runningGroup.store(0);
  }

  std::vector<Stream> streams_;

 public:
  // The one child started, for a background start.
  pid_t onlyChild() const { return children_.front().pid; }

 private:
  std::vector<Child> children_;
  bool timedOut_ = false;
  std::optional<errors::Error> failure_;
};

// SIGPIPE would kill us when a child closes its input early; a failed write
// is handled where it happens instead.
void ignoreSigpipe() {
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

std::string Exit::describe() const {
  if (timedOut) return "signal: killed";
  if (exited) return fmt::format("exit status {}", code);
  const char* name = ::strsignal(signal);
  std::string text = name != nullptr ? name : fmt::format("signal {}", signal);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return "signal: " + text;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  // clearenv() leaves no table at all behind.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) env.emplace_back(*entry);
  return env;
}

errors::Error exitError(const Exit& exit) { return errors::Error(exit.describe()); }

Output captureInto(std::string& buffer, std::size_t limit) {
  return SinkOutput{[&buffer, limit](std::string_view chunk) -> errors::Status {
    if (buffer.size() + chunk.size() > limit) {
      return errors::fail(errors::Error::wrap(fmt::format("output too large: more than {} bytes", limit),
                                              ErrOutputTooLarge));
    }
    buffer.append(chunk);
    return {};
  }};
}

Output captureHead(Head& head, std::size_t limit) {
  return SinkOutput{[&head, limit](std::string_view chunk) -> errors::Status {
    const std::size_t kept = std::min(chunk.size(), limit - std::min(limit, head.text.size()));
    head.text.append(chunk.substr(0, kept));
    head.dropped += chunk.size() - kept;
    return {};
  }};
}

std::optional<std::string> lookPath(const std::string& program, std::string_view path) {
  if (program.find('/') != std::string::npos) {
    return isExecutableFile(program) ? std::optional(program) : std::nullopt;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view dir = path.substr(start, end - start);
    if (dir.starts_with('/')) {
      const std::string candidate = std::string(dir) + "/" + program;
      if (isExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string searchPath() {
  if (const char* path = std::getenv("PATH"); path != nullptr) return path;
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return {};
  std::string standard(size, '\0');
  ::confstr(_CS_PATH, standard.data(), size);
  standard.resize(size - 1);
  return standard;
}

void handleTerminationSignals() { installTerminationHandler(endRunningGroupThenThisProcess); }

void endChildrenOnTerminationSignals() { installTerminationHandler(endStartedChildrenThenExit); }

Background::Background(Background&& other) noexcept : pid_(other.pid_), exit_(other.exit_) {
  other.exit_ = Exit{};  // the moved-from handle has nothing left to end
}

// A handle that goes away ends its child; how the child ended is no longer
// anyone's to read.
Background::~Background() { (void)stop(); }

errors::Result<std::optional<Exit>> Background::reap(int flags) {
  if (exit_) return exit_;
  int status = 0;
  pid_t rc = -1;
  do {
    rc = ::waitpid(pid_, &status, flags);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return std::nullopt;
  untrack(pid_);
  if (rc < 0) {
    exit_ = Exit{};  // nothing is known of how it ended: never a success
    return errors::fail(errors::fromErrno("wait", errno));
  }
  exit_ = exitFromStatus(status);
  return exit_;
}

errors::Result<std::optional<Exit>> Background::finished() { return reap(WNOHANG); }

errors::Result<Exit> Background::wait() {
  auto ended = reap(0);
  if (!ended) return std::unexpected(ended.error());
  return **ended;
}

errors::Result<Exit> Background::stop() {
  if (!exit_) ::kill(pid_, SIGTERM);
  return wait();
}

errors::Result<Background> start(const Command& command) {
  const auto piped = [](const Output& output) { return std::holds_alternative<SinkOutput>(output); };
  if (std::holds_alternative<DataInput>(command.in) || piped(command.out) || piped(command.err) || command.timeout) {
    return errors::fail("start: a background child takes descriptors as they are and no time limit");
  }
  Runner runner;
  ChildFds fds;
  errors::Status prepared = runner.prepareInput(command.in, fds.in, fds);
  if (prepared) prepared = runner.prepareOutput(command.out, fds.out, fds, STDOUT_FILENO);
  if (prepared && std::holds_alternative<SameAsStdout>(command.err)) {
    fds.errSameAsOut = true;
  } else if (prepared) {
    prepared = runner.prepareOutput(command.err, fds.err, fds, STDERR_FILENO);
  }
  if (prepared) prepared = runner.spawn(command, fds, false);
  if (!prepared) return std::unexpected(prepared.error());
  return Background(runner.onlyChild());
}

errors::Result<Exit> run(const Command& command) {
  auto exits = runPipeline({command});
  if (!exits) return std::unexpected(exits.error());
  return exits->front();
}

errors::Result<std::vector<Exit>> runPipeline(const std::vector<Command>& commands) {
  if (commands.empty()) return errors::fail("exec: no command");
  ignoreSigpipe();
  const auto deadline = commands.size() == 1 && commands.front().timeout
                            ? std::optional(Clock::now() + *commands.front().timeout)
                            : std::nullopt;
  const bool groupKill = deadline.has_value();

  Runner runner;
  fileio::UniqueFd previousOutput;  // read end of the pipe from the previous command
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command& command = commands[i];
    const bool last = i + 1 == commands.size();
    ChildFds fds;
    errors::Status prepared;
    if (i == 0) {
      prepared = runner.prepareInput(command.in, fds.in, fds);
    } else {
      fds.in = previousOutput.get();
      fds.owned.push_back(std::move(previousOutput));
    }
    if (prepared && last) {
      prepared = runner.prepareOutput(command.out, fds.out, fds, STDOUT_FILENO);
    } else if (prepared) {
      auto pipe = makePipe();
      if (!pipe) {
        prepared = std::unexpected(pipe.error());
      } else {
        fds.out = pipe->write.get();
        fds.owned.push_back(std::move(pipe->write));
        previousOutput = std::move(pipe->read);
      }
    }
    if (prepared) {
      if (std::holds_alternative<SameAsStdout>(command.err)) {
        fds.errSameAsOut = true;
      } else {
        prepared = runner.prepareOutput(command.err, fds.err, fds, STDERR_FILENO);
      }
    }
    if (prepared) prepared = runner.spawn(command, fds, groupKill);
    if (!prepared) {
      runner.abandon(groupKill);
      return std::unexpected(prepared.error());
    }
  }
  runner.pump(deadline, groupKill);
  if (runner.failure()) return std::unexpected(*runner.failure());
  return runner.exits();
}

}  // namespace process
