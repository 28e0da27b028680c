/*
 * Runs a private cupsd as a child process and queries it through the CUPS command line tools.
 * Scheduler::start writes two configuration files into a temporary folder, spawns cupsd on a free
 * loopback port and polls until lpstat confirms it; the Scheduler returned then owns both the
 * folder and the process. Its queries run a client program with CUPS_SERVER set and take apart the
 * text it prints. OwnSystemPaths mounts over the system's CUPS paths and has to exist before a
 * scheduler that listens on a socket there, and to outlive it.
 */
#include "tests/cups/cups_scheduler.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "support/process/process.hpp"

extern char** environ;

namespace cupstest {
namespace {

using namespace std::chrono_literals;

// Applies to each attempt on its own. Running into it ends start at once; another attempt follows
// only when cupsd exited or no port was found.
constexpr auto startTimeout = 15s;
constexpr auto stopTimeout = 10s;
constexpr int startAttempts = 3;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The stream is closed before it is tested, because buffered bytes may reach the disk only then
// and a full disk would otherwise go unnoticed.
errors::Status writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) return errors::fail("cannot write " + path);
  return {};
}

// A port on 127.0.0.1 that nobody listens on right now.
errors::Result<int> freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errors::fail(errors::fromErrno("socket", errno));
  // Zero-initialised, so sin_port stays 0 and bind lets the kernel pick a free port, which
  // getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // Saved before close, which may overwrite errno. Once the socket is closed another process can
  // take the port, which is one reason start makes several attempts.
  const int error = errno;
  ::close(fd);
  if (!bound) return errors::fail(errors::fromErrno("bind", error));
  return ntohs(address.sin_port);
}

// A completed connect shows only that something listens on the port, not that it is cupsd; start
// therefore asks lpstat as well.
bool answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The state folder (with the scheduler's root certificate, certs/0) is the
// local socket's folder when there is one: the CUPS library, running as root,
// looks for the certificate beside the system's socket.
std::string filesConfiguration(const std::string& folder, const std::string& localSocket) {
  // "/run/cups/cups.sock" gives "/run/cups". The path needs a slash, since without one the whole
  // string would be taken as the folder.
  const std::string stateDir =
      localSocket.empty() ? folder + "/state" : localSocket.substr(0, localSocket.rfind('/'));
  return fmt::format(
      "User lp\n"
      "Group lp\n"
      "SystemGroup root\n"
      "ServerRoot {0}\n"
      "RequestRoot {0}/spool\n"
      "StateDir {1}\n"
      "CacheDir {0}/cache\n"
      "TempDir {0}/spool/tmp\n"
      "ErrorLog {0}/log/error_log\n"
      "AccessLog {0}/log/access_log\n"
      "PageLog {0}/log/page_log\n",
      folder, stateDir);
}

// Local administration without passwords: the default policy allows every
// operation to everyone on the loopback port.
std::string schedulerConfiguration(int port, const std::string& localSocket) {
  // The optional Listen line brings its own newline, so an empty localSocket leaves no blank line
  // behind.
  return fmt::format(
      "LogLevel warn\n"
      "Listen 127.0.0.1:{}\n"
      "{}"
      "Browsing No\n"
      "DefaultAuthType None\n"
      "WebInterface No\n"
      "<Location />\n"
      "  Order allow,deny\n"
      "  Allow all\n"
      "</Location>\n"
      "<Policy default>\n"
      "  <Limit All>\n"
      "    Order deny,allow\n"
      "  </Limit>\n"
      "</Policy>\n",
      port, localSocket.empty() ? "" : "Listen " + localSocket + "\n");
}

bool waitForExit(pid_t pid, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so it counts as exited. A true result
    // means the pid is reaped and must not be signalled again.
    if (reaped == pid || (reaped < 0 && errno == ECHILD)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Stops cupsd (SIGTERM, which ends the jobs it runs, then SIGKILL) and waits
// for it.
void stop(pid_t pid) {
  // kill with 0 or a negative pid would signal a whole process group, or every process it may
  // reach.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!waitForExit(pid, stopTimeout)) {
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught; this second wait is there to reap the child, so that no zombie
    // stays behind.
    waitForExit(pid, stopTimeout);
  }
}

struct ClientOutput {
  bool success = false;
  std::string out;
};

ClientOutput runClient(const std::string& server, std::vector<std::string> argv) {
  std::vector<std::string> env = process::currentEnvironment();
  env.push_back("CUPS_SERVER=" + server);
  ClientOutput result;
  process::Command command;
  command.argv = std::move(argv);
  command.env = std::move(env);
  command.out = process::captureInto(result.out);
  command.err = process::Discard{};
  command.timeout = 30s;
  auto exit = process::run(command);
  // False both when the program could not be run and when it ran but reported failure.
  result.success = exit && exit->success();
  return result;
}

}  // namespace

errors::Result<std::unique_ptr<Scheduler>> Scheduler::start(const std::string& localSocket) {
  // cupsd is usually installed in an sbin folder, which an ordinary user's PATH may leave out.
  const std::string searchPath = std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/sbin:/sbin";
  const auto cupsd = process::lookPath("cupsd", searchPath);
  if (!cupsd) return errors::fail("cupsd not found");

  auto made = testsupport::TempDir::make();
  if (!made) return std::unexpected(made.error());
  auto owned = std::make_unique<testsupport::TempDir>(std::move(*made));
  const std::string folder = owned->path().string();
  // cupsd hands parts of its work to the lp user, which must reach the folder.
  ::chmod(folder.c_str(), 0755);
  for (const char* sub : {"/spool", "/spool/tmp", "/state", "/cache", "/log"}) {
    ::mkdir((folder + sub).c_str(), 0755);
  }
  const std::string filesConf = folder + "/cups-files.conf";
  const std::string conf = folder + "/cupsd.conf";
  if (auto written = writeFile(filesConf, filesConfiguration(folder, localSocket)); !written) {
    return std::unexpected(written.error());
  }

  std::string failure = "cupsd did not start";
  // A failed port search or an early exit of cupsd leads to another attempt. A failed write or
  // spawn ends the loop, as a new port would not change it. The last failure is the one reported.
  for (int attempt = 0; attempt < startAttempts; ++attempt) {
    auto port = freeLoopbackPort();
    if (!port) {
      failure = port.error().message();
      continue;
    }
    if (auto written = writeFile(conf, schedulerConfiguration(*port, localSocket)); !written) {
      failure = written.error().message();
      break;
    }

    const std::string consoleLog = folder + "/log/cupsd.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending keeps the output of earlier attempts, so the failure text of a later one includes
    // it too.
    posix_spawn_file_actions_addopen(&actions, 1, consoleLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order they were added: descriptor 1 must already be the log when it
    // is copied to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // With -f cupsd stays in the foreground, so the spawned pid is the scheduler itself and can be
    // waited for and signalled.
    std::vector<std::string> args = {*cupsd, "-f", "-c", conf, "-s", filesConf};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until posix_spawn
    // returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, hence the explicit argument
    // in the message below.
    const int spawned = ::posix_spawn(&pid, cupsd->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      failure = errors::fromErrno("posix_spawn", *cupsd, spawned).message();
      break;
    }

    const std::string server = fmt::format("127.0.0.1:{}", *port);
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // Checked before the port, so that a cupsd that has gone ends the wait early; the call also
      // reaps it, and no stop is needed then.
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      // The cheap connect comes first, so lpstat is not started until something listens.
      if (answers(*port) && runClient(server, {"lpstat", "-r"}).out == "scheduler is running\n") {
        // The constructor is private, which rules out make_unique. From here on the Scheduler's
        // destructor stops the process.
        return std::unique_ptr<Scheduler>(new Scheduler(std::move(owned), server, pid));
      }
      std::this_thread::sleep_for(50ms);
    }
    // The logs are read now because the folder goes away when start returns; a log that does not
    // exist reads as empty text.
    failure = fmt::format("cupsd {} on port {}: {}{}", exited ? "exited" : "did not answer", *port,
                          readFile(consoleLog), readFile(folder + "/log/error_log"));
    if (exited) continue;  // another port, in the same folder
    stop(pid);
    return errors::fail(failure);
  }
  return errors::fail(failure);
}

Scheduler::~Scheduler() { stop(pid_); }

void Scheduler::exportServer() const { ::setenv("CUPS_SERVER", server_.c_str(), 1); }

std::vector<std::string> Scheduler::queues() const {
  std::vector<std::string> names;
  // The client's success is not looked at: if lpstat fails without output, the list is empty.
  std::istringstream lines(runClient(server_, {"lpstat", "-e"}).out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

// Trailing newlines are cut before parsing, since parseOptions separates at spaces alone and would
// keep them in the last value.
std::optional<std::map<std::string, std::string>> Scheduler::queueOptions(const std::string& queue) const {
  ClientOutput output = runClient(server_, {"lpoptions", "-p", queue});
  if (!output.success) return std::nullopt;
  while (output.out.ends_with('\n')) output.out.pop_back();
  return parseOptions(output.out);
}

std::optional<std::string> Scheduler::deviceURI(const std::string& queue) const {
  ClientOutput output = runClient(server_, {"lpstat", "-v", queue});
  const std::string prefix = "device for " + queue + ": ";
  if (!output.success || !output.out.starts_with(prefix)) return std::nullopt;
  std::string uri = output.out.substr(prefix.size());
  while (uri.ends_with('\n')) uri.pop_back();
  return uri;
}

void Scheduler::removeAllQueues() const {
  // The names are collected before the first removal. A removal that fails is passed over, and its
  // queue stays.
  for (const std::string& queue : queues()) runClient(server_, {"lpadmin", "-x", queue});
}

std::string Scheduler::errorLog() const { return readFile(errorLogPath()); }

// Must match the ErrorLog line that filesConfiguration writes.
std::string Scheduler::errorLogPath() const { return (folder_->path() / "log/error_log").string(); }

// Each pass skips a space or reads one option, and a repeated key keeps its last value. "a=1 b='x
// y' c" gives a as "1", b as "x y" and c as "". Backslashes are kept as they stand.
std::map<std::string, std::string> parseOptions(const std::string& line) {
  std::map<std::string, std::string> options;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = line.find_first_of("= ", at);
    std::string key = line.substr(at, end - at);
    if (end == std::string::npos || line[end] == ' ') {
      options[key] = "";
      // At the end of the line this is npos, which is past the size and so ends the loop.
      at = end;
      continue;
    }
    at = end + 1;
    std::string value;
    if (at < line.size() && line[at] == '\'') {
      // A quoted value ends at the quote that is followed by a space or the end.
      std::size_t close = line.find("' ", at + 1);
      // With no such quote, the value runs to a quote that ends the line, or to the end of the
      // line if it is never closed.
      if (close == std::string::npos) close = line.ends_with('\'') ? line.size() - 1 : line.size();
      // In "a='it's on' b" the value opens at 2 and closes at 10, because the quote at 5 is
      // followed by "s"; seven characters from 3 give "it's on".
      value = line.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      const std::size_t space = line.find(' ', at);
      value = line.substr(at, space - at);
      at = space;
    }
    options[key] = value;
  }
  return options;
}

errors::Result<std::unique_ptr<OwnSystemPaths>> OwnSystemPaths::make(const std::string& scratch) {
  // Only the variable's presence counts. Without a private namespace the mounts below would cover
  // the machine's own folders.
  if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) {
    return errors::fail("not in a private mount namespace (run through ctest)");
  }
  std::error_code ignored;
  // create_directory returns true only if it made the folder, so one that was already there is not
  // removed later. The object exists before the first mount, so an early return undoes through its
  // destructor whatever was mounted by then.
  std::unique_ptr<OwnSystemPaths> paths(new OwnSystemPaths(std::filesystem::create_directory(runCups, ignored)));
  for (const char* folder : {runCups, varLog}) {
    if (::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
      return errors::fail(errors::fromErrno("mount", folder, errno));
    }
    paths->mounted_.push_back(folder);
  }
  // A client.conf naming another server would lead lpadmin away.
  if (std::filesystem::exists(clientConf)) {
    const std::string empty = scratch + "/client.conf";
    std::ofstream(empty).close();
    if (::mount(empty.c_str(), clientConf, nullptr, MS_BIND, nullptr) != 0) {
      return errors::fail(errors::fromErrno("mount", clientConf, errno));
    }
    paths->mounted_.push_back(clientConf);
  }
  return paths;
}

// Unmounts in reverse order, before the folder is removed, so that remove_all meets the bare
// folder and not the tmpfs. MNT_DETACH lets the unmount go through even while files there are
// still open.
OwnSystemPaths::~OwnSystemPaths() {
  for (auto mount = mounted_.rbegin(); mount != mounted_.rend(); ++mount) ::umount2(*mount, MNT_DETACH);
  // What a straggler wrote there after the unmount is gone with the folder;
  // a failure to remove it is no reason to end the test program.
  std::error_code ignored;
  if (madeRunCups_) std::filesystem::remove_all(runCups, ignored);
}

}  // namespace cupstest
