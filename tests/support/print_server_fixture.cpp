#include "tests/support/print_server_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "support/process/process.hpp"

extern char** environ;

namespace testsupport {
namespace {

constexpr const char* fixturesDir = VANTROSA_FIXTURES_DIR;
constexpr const char* python = VANTROSA_TEST_PYTHON;
constexpr int startTimeoutMs = 20'000;

errors::Status writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) return errors::fail(fmt::format("cannot write {}", path));
  return {};
}

void killAndWait(pid_t pid) {
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Reads the first line of `fd` (a port number), giving up after the time
// limit. `program` names the writer in errors.
errors::Result<std::string> readFirstLine(int fd, const std::string& program, int timeoutMs) {
  std::string line;
  int waitedMs = 0;
  while (waitedMs < timeoutMs) {
    pollfd ready{fd, POLLIN, 0};
    const int n = poll(&ready, 1, 100);
    if (n < 0 && errno != EINTR) return std::unexpected(errors::fromErrno("poll", errno));
    if (n <= 0) {
      waitedMs += 100;
      continue;
    }
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    if (got == 0) return errors::fail(fmt::format("{} ended before it printed its port", program));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errors::fromErrno("read", errno));
    }
    if (c == '\n') return line;
    line += c;
  }
  return errors::fail(fmt::format("{} printed no port within {} s", program, timeoutMs / 1000));
}

struct Started {
  pid_t pid;
  int port;
};

// Starts a fixture server (`args`, the interpreter first) that prints the
// port it listens on alone on its first line, and waits for that line.
errors::Result<Started> startAnnouncingPort(std::vector<std::string> args, const std::string& program) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return errors::fail(errors::fromErrno("pipe", errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawnError = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawnError != 0) {
    close(pipeFds[0]);
    return errors::fail(errors::fromErrno("spawn", argv.front(), spawnError));
  }
  auto line = readFirstLine(pipeFds[0], program, startTimeoutMs);
  close(pipeFds[0]);
  const int port = line ? std::atoi(line->c_str()) : 0;
  if (port <= 0) {
    killAndWait(pid);
    return errors::fail(
        fmt::format("{} did not start: {}", program, line ? "bad port line " + *line : line.error().message()));
  }
  return Started{pid, port};
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

errors::Result<TestCertificates> makeTestCertificates(const std::string& directory) {
  std::string output;
  process::Command command;
  command.argv = {"bash", fmt::format("{}/test_ca.sh", fixturesDir), directory};
  command.out = process::captureInto(output);
  command.err = process::SameAsStdout{};
  auto exit = process::run(command);
  if (!exit) return std::unexpected(exit.error());
  if (!exit->success()) {
    return errors::fail(fmt::format("test_ca.sh {}: {}\n{}", directory, exit->describe(), output));
  }
  return TestCertificates{
      .caFile = directory + "/ca.pem",
      .certFile = directory + "/server.pem",
      .keyFile = directory + "/server.key",
  };
}

errors::Result<PrintServer> PrintServer::start(const nlohmann::json& routes, const TestCertificates* tls,
                                               bool offerHTTP2, const ServerSlowness& slowness) {
  return launch(routes, tls, offerHTTP2, "", slowness);
}

errors::Result<PrintServer> PrintServer::startForwardingIPP(const nlohmann::json& routes,
                                                            const std::string& ippPrinterURI,
                                                            const TestCertificates* tls,
                                                            const ServerSlowness& slowness) {
  return launch(routes, tls, false, ippPrinterURI, slowness);
}

errors::Result<PrintServer> PrintServer::launch(const nlohmann::json& routes, const TestCertificates* tls,
                                                bool offerHTTP2, const std::string& ippPrinterURI,
                                                const ServerSlowness& slowness) {
  auto dir = TempDir::make();
  if (!dir) return std::unexpected(dir.error());
  const std::string routesFile = (dir->path() / "routes.json").string();
  const std::string logFile = (dir->path() / "requests.jsonl").string();
  if (auto written = writeFile(routesFile, routes.dump()); !written) return std::unexpected(written.error());
  if (auto written = writeFile(logFile, ""); !written) return std::unexpected(written.error());

  std::vector<std::string> args{python, fmt::format("{}/print_server.py", fixturesDir),
                                "--routes", routesFile, "--log", logFile};
  if (tls != nullptr) {
    args.insert(args.end(), {"--cert", tls->certFile, "--key", tls->keyFile});
    if (offerHTTP2) args.emplace_back("--offer-h2");
  }
  if (!ippPrinterURI.empty()) args.insert(args.end(), {"--ipp-printer", ippPrinterURI});
  if (slowness.apiDelaySeconds > 0) args.insert(args.end(), {"--api-delay", fmt::format("{}", slowness.apiDelaySeconds)});
  if (slowness.ippDelaySeconds > 0) args.insert(args.end(), {"--ipp-delay", fmt::format("{}", slowness.ippDelaySeconds)});
  auto started = startAnnouncingPort(args, "print_server.py");
  if (!started) return std::unexpected(started.error());
  return PrintServer(std::move(*dir), started->pid, started->port, tls != nullptr);
}

errors::Status PrintServer::setRoutes(const nlohmann::json& routes) const {
  const std::filesystem::path file = dir_.path() / "routes.json";
  const std::filesystem::path next = dir_.path() / "routes.json.new";
  if (auto written = writeFile(next.string(), routes.dump()); !written) return std::unexpected(written.error());
  if (std::rename(next.c_str(), file.c_str()) != 0) return errors::fail(errors::fromErrno("rename", next.string(), errno));
  return {};
}

PrintServer::PrintServer(PrintServer&& other) noexcept
    : dir_(std::move(other.dir_)), pid_(other.pid_), port_(other.port_), tls_(other.tls_) {
  other.pid_ = 0;
}

PrintServer::~PrintServer() {
  if (pid_ > 0) killAndWait(pid_);
}

std::string PrintServer::origin() const {
  return fmt::format("{}://127.0.0.1:{}", tls_ ? "https" : "http", port_);
}

std::string PrintServer::localhostOrigin() const {
  return fmt::format("{}://localhost:{}", tls_ ? "https" : "http", port_);
}

std::vector<SeenRequest> PrintServer::requests() const {
  std::vector<SeenRequest> seen;
  std::ifstream log(requestLog());
  std::string line;
  while (std::getline(log, line)) {
    const auto entry = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!entry.is_object()) continue;  // a line still being written
    seen.push_back(SeenRequest{
        .method = entry.value("method", ""),
        .target = entry.value("target", ""),
        .path = entry.value("path", ""),
        .host = entry.value("host", ""),
        .userAgent = entry.value("user_agent", ""),
        .acceptEncoding = entry.value("accept_encoding", ""),
        .cookie = entry.value("cookie", ""),
        .authorizationScheme = entry.value("authorization_scheme", ""),
        .headerNames = entry.value("header_names", std::vector<std::string>{}),
        .clientPort = entry.value("client_port", 0),
    });
  }
  return seen;
}

errors::Result<IPPPrinter> IPPPrinter::start(const std::string& make, const std::string& model,
                                             const std::string& formats, const std::string& name) {
  auto dir = TempDir::make();
  if (!dir) return std::unexpected(dir.error());
  const std::string diagnostics = (dir->path() / "ipp_printer.stderr").string();

  std::vector<std::string> args{"bash", fmt::format("{}/ipp_printer.sh", fixturesDir), "-M", make, "-m", model};
  if (!formats.empty()) args.insert(args.end(), {"-f", formats});
  if (!name.empty()) args.insert(args.end(), {"-n", name});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Our ends stay out of every other child (close-on-exec): the script must
  // see its standard input close when this process goes away.
  int inputFds[2];
  int outputFds[2];
  if (pipe2(inputFds, O_CLOEXEC) != 0) return std::unexpected(errors::fromErrno("pipe", errno));
  if (pipe2(outputFds, O_CLOEXEC) != 0) {
    const int error = errno;
    close(inputFds[0]);
    close(inputFds[1]);
    return std::unexpected(errors::fromErrno("pipe", error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outputFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, diagnostics.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawnError = posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(inputFds[0]);
  close(outputFds[1]);
  if (spawnError != 0) {
    close(inputFds[1]);
    close(outputFds[0]);
    return std::unexpected(errors::fromErrno("spawn", "bash", spawnError));
  }

  constexpr int printerStartTimeoutMs = 30'000;
  auto line = readFirstLine(outputFds[0], "ipp_printer.sh", printerStartTimeoutMs);
  close(outputFds[0]);
  int port = 0;
  if (line) port = std::atoi(line->c_str());
  if (!line || port <= 0) {
    // Stop a script that is still starting, and wait for it so that its
    // diagnostics are complete.
    close(inputFds[1]);
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return errors::fail(fmt::format("the IPP printer did not start ({}):\n{}",
                                    line ? "bad port line " + *line : line.error().message(),
                                    readWholeFile(diagnostics)));
  }
  return IPPPrinter(pid, inputFds[1], port);
}

IPPPrinter::IPPPrinter(IPPPrinter&& other) noexcept
    : pid_(other.pid_), stdinFd_(other.stdinFd_), port_(other.port_) {
  other.pid_ = 0;
  other.stdinFd_ = -1;
}

IPPPrinter::~IPPPrinter() {
  if (pid_ > 0) {
    // The script stops the printer, avahi and the bus before it exits.
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (stdinFd_ >= 0) close(stdinFd_);
}

std::string IPPPrinter::uri() const { return fmt::format("ipp://127.0.0.1:{}/ipp/print", port_); }

errors::Result<HostileIPPPrinter> HostileIPPPrinter::start(const std::string& makeAndModel,
                                                         const std::string& formats) {
  std::vector<std::string> args{python, fmt::format("{}/hostile_ipp_printer.py", fixturesDir), "--make-and-model",
                                makeAndModel};
  if (!formats.empty()) args.insert(args.end(), {"--formats", formats});
  auto started = startAnnouncingPort(args, "hostile_ipp_printer.py");
  if (!started) return std::unexpected(started.error());
  return HostileIPPPrinter(started->pid, started->port);
}

HostileIPPPrinter::HostileIPPPrinter(HostileIPPPrinter&& other) noexcept : pid_(other.pid_), port_(other.port_) {
  other.pid_ = 0;
}

HostileIPPPrinter::~HostileIPPPrinter() {
  if (pid_ > 0) killAndWait(pid_);
}

std::string HostileIPPPrinter::uri() const { return fmt::format("ipp://127.0.0.1:{}/ipp/print", port_); }

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  const char* old = std::getenv(name_.c_str());
  hadValue_ = old != nullptr;
  if (hadValue_) oldValue_ = old;
  if (value != nullptr) {
    setenv(name_.c_str(), value, 1);
  } else {
    unsetenv(name_.c_str());
  }
}

namespace {
constexpr const char* systemTrustBundle = "/etc/ssl/certs/ca-certificates.crt";
}  // namespace

errors::Result<std::unique_ptr<SystemTrustStore>> SystemTrustStore::replaceWith(const std::string& caFile) {
  if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) {
    return errors::fail("replacing the system's trust store needs the private mount namespace of "
                        "scripts/with-private-tmp");
  }
  if (::mount(caFile.c_str(), systemTrustBundle, nullptr, MS_BIND, nullptr) != 0) {
    return errors::fail(errors::fromErrno("mount", systemTrustBundle, errno));
  }
  return std::unique_ptr<SystemTrustStore>(new SystemTrustStore());
}

SystemTrustStore::~SystemTrustStore() { ::umount2(systemTrustBundle, MNT_DETACH); }

ScopedEnv::~ScopedEnv() {
  if (hadValue_) {
    setenv(name_.c_str(), oldValue_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace testsupport
