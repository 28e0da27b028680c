// print-site: starts the parts of a PrintSite for a script (scripts/demo,
// scripts/bench), prints what it started as KEY=VALUE lines ending with
// READY=1, and keeps them running until its standard input closes or it gets
// SIGTERM, SIGINT or SIGHUP; then it stops all of them and removes their
// files. Run it in the caller's private mount namespace (scripts/with-private-tmp)
// for -scheduler=system or -ca-is-system-store: the mounts are made there.
// -api-delay and -ipp-delay make its print server slow (print_server.py).

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>

#include "support/flags/flags.hpp"
#include "tests/support/print_site.hpp"

namespace {

volatile sig_atomic_t stopAsked = 0;

// Caught rather than blocked: the parts' processes inherit a blocked mask,
// and a caught signal is theirs again at exec. One that comes while the
// parts start stops them once they are up.
void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = [](int) { stopAsked = 1; };
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Waits until standard input reaches its end or a stop signal arrives.
void waitToBeStopped() {
  while (!stopAsked) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 100) <= 0) continue;
    char discarded[256];
    const ssize_t got = read(STDIN_FILENO, discarded, sizeof discarded);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

// A delay in seconds as given on the command line: a number, not negative.
std::optional<double> parseSeconds(const std::string& text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0) {
    return std::nullopt;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  flags::FlagSet set("print-site", flags::ErrorHandling::ExitOnError);
  std::string* printerMake = set.String("printer-make", "", "the IPP printer's make (no printer without one)");
  std::string* printerModel = set.String("printer-model", "", "the IPP printer's model");
  std::string* printerName = set.String("printer-name", "", "the name the IPP printer announces");
  std::string* scheduler =
      set.String("scheduler", "", "a private cupsd: loopback, or system (also at the system's socket)");
  bool* https = set.Bool("https", false, "a throw-away CA; the print server speaks HTTPS");
  bool* caIsSystemStore =
      set.Bool("ca-is-system-store", false, "the CA is the system's trust store while the site runs");
  std::string* routesFile = set.String("routes", "", "a print server with the routes in this JSON file");
  bool* install = set.Bool("install", false, "the build installed with cmake --install into a prefix");
  std::string* apiDelay =
      set.String("api-delay", "0", "seconds the print server waits before each reply of its HTTP API");
  std::string* ippDelay =
      set.String("ipp-delay", "0", "seconds the print server waits before it forwards each IPP request");
  const flags::ParseResult parsed = set.Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.exitStatus) return *parsed.exitStatus;

  testsupport::PrintSite::Options options;
  if (!printerMake->empty()) options.printer = {{*printerMake, *printerModel, *printerName, ""}};
  if (*scheduler == "loopback") {
    options.scheduler = testsupport::PrintSite::SchedulerAt::Loopback;
  } else if (*scheduler == "system") {
    options.scheduler = testsupport::PrintSite::SchedulerAt::SystemSocket;
  } else if (!scheduler->empty()) {
    std::cerr << "print-site: -scheduler is loopback or system, not " << *scheduler << "\n";
    return 2;
  }
  options.certificates = *https;
  options.caIsSystemStore = *caIsSystemStore;
  if (!routesFile->empty()) {
    std::ifstream in(*routesFile);
    auto routes = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!in || routes.is_discarded()) {
      std::cerr << "print-site: " << *routesFile << " is not a JSON routes table\n";
      return 2;
    }
    options.serverRoutes = routes;
  }
  options.installLayout = *install;
  const auto apiSeconds = parseSeconds(*apiDelay);
  const auto ippSeconds = parseSeconds(*ippDelay);
  if (!apiSeconds || !ippSeconds) {
    std::cerr << "print-site: -api-delay and -ipp-delay take seconds (0, 1.5, ...), not "
              << (apiSeconds ? *ippDelay : *apiDelay) << "\n";
    return 2;
  }
  options.serverSlowness = {.apiDelaySeconds = *apiSeconds, .ippDelaySeconds = *ippSeconds};

  catchStopSignals();
  auto site = testsupport::PrintSite::start(options);
  if (!site) {
    std::cerr << "print-site: " << site.error().message() << "\n";
    return 1;
  }

  std::ostringstream started;
  started << "PID=" << getpid() << "\nFOLDER=" << (*site)->folder().path().string() << "\n";
  if (const auto* printer = (*site)->printer()) {
    started << "PRINTER_URI=" << printer->uri() << "\nPRINTER_PORT=" << printer->port()
            << "\nPRINTER_PID=" << printer->pid() << "\n";
  }
  if (const auto* cups = (*site)->scheduler()) {
    started << "CUPS_SERVER=" << cups->server() << "\nCUPSD_PID=" << cups->pid()
            << "\nCUPS_ERROR_LOG=" << cups->errorLogPath() << "\n";
    if (options.scheduler == testsupport::PrintSite::SchedulerAt::SystemSocket) {
      started << "CUPS_SOCKET=" << cupstest::OwnSystemPaths::systemSocket << "\n";
    }
  }
  if (const auto* certificates = (*site)->certificates()) started << "CA_FILE=" << certificates->caFile << "\n";
  if (const auto* server = (*site)->server()) {
    started << "SERVER_ORIGIN=" << server->origin() << "\nSERVER_PORT=" << server->port()
            << "\nSERVER_PID=" << server->pid() << "\nSERVER_REQUEST_LOG=" << server->requestLog().string() << "\n";
  }
  if (!(*site)->prefix().empty()) started << "PREFIX=" << (*site)->prefix().string() << "\n";
  started << "READY=1\n";
  std::cout << started.str() << std::flush;

  waitToBeStopped();
  return 0;
}
