#include "launcher/modes.hpp"

#include <algorithm>

#include "launcher/flows.hpp"
#include "launcher/server_address_forms.hpp"

namespace launcher {
namespace {

constexpr Mode modeTable[] = {
    {.option = "", .asksPrintServer = true, .run = showWindow},
    {.option = "--list", .asksPrintServer = true, .takesJson = true, .run = listPrinters},
    {.option = "--all", .asksPrintServer = true, .needsCupsAdministrator = true, .takesReplace = true,
     .takesDryRun = true, .run = installAll},
    {.option = "--printer", .takesNames = true, .asksPrintServer = true, .needsCupsAdministrator = true,
     .takesReplace = true, .takesDryRun = true, .run = installNamed},
    {.option = "--sync", .asksPrintServer = true, .needsCupsAdministrator = true, .takesDryRun = true,
     .run = followService},
    {.option = "--remove", .takesNames = true, .needsCupsAdministrator = true, .takesDryRun = true, .run = removeNamed},
    {.option = "--remove-all", .needsCupsAdministrator = true, .takesDryRun = true, .run = removeAll},
};constexpr std::string_view usageText =
    "usage: vantrosa-print-setup [--http] [host_port]\n"
    "       vantrosa-print-setup --list [--json] [--http] [host_port]\n"
    "       vantrosa-print-setup --all [--replace QUEUE]... [--dry-run] [--http] [host_port]\n"
    "       vantrosa-print-setup --printer NAME [--printer NAME]... [--replace QUEUE]... [--dry-run] [--http] [host_port]\n"
    "       vantrosa-print-setup --sync [--dry-run] [--http] [host_port]\n"
    "       vantrosa-print-setup --remove NAME [--remove NAME]... [--dry-run]\n"
    "       vantrosa-print-setup --remove-all [--dry-run]\n"
    "       vantrosa-print-setup --help | --version\n";

constexpr std::string_view helpText = R"(
Sets up CUPS queues for the printers of a Vantrosa print service. Without
--list, --all, --printer, --sync, --remove or --remove-all it shows the
printers in a window and installs the ones the user chooses.

  --list          print the printers the service offers, one a line, and exit
  --json          with --list: print one JSON document instead, with each
                  printer's queue name and its queue's state on this computer
                  (installed, elsewhere or missing)
  --all           install every printer the service offers, without a window
  --printer NAME  install the printer the service names NAME, without a
                  window; may be repeated
  --sync          make this computer's queues for the service match what it
                  offers: install what is new, re-point a queue whose printer
                  moved to another of its servers, remove the queues of
                  printers it no longer offers; nothing changes when the
                  service cannot be asked or offers no printers
  --dry-run       with --all, --printer, --sync, --remove or --remove-all:
                  print what would be done, one line a queue ("install NAME",
                  "re-point NAME FROM -> TO", "remove NAME", "keep NAME",
                  "conflict NAME"), and change nothing; needs no rights
  --remove NAME   remove the queue this program made for the printer NAME
                  (its queue's name or the printer's); may be repeated
  --remove-all    remove every queue this program made
  --replace QUEUE with --all or --printer, run by root: let the printer of
                  that queue's name replace the queue QUEUE, which this
                  program did not make; may be repeated
  --http          talk to the print server over plain HTTP, not HTTPS
  host_port       the print server: printsrv.example, printsrv.example:9164,
                  printsrv.example_9164, [::1]:9164, or a URL such as
                  https://printsrv.example:9164 (an http:// URL means
                  --http); without it, it is read from the mounted installer
                  image, and without one the window asks for it
  --help          print this text and exit
  --version       print the version and exit

--all, --printer, --sync, --remove and --remove-all need root or membership
of a CUPS administrators' group (lpadmin); they never ask for a password and
need no display. Root gets no window: the window is for the desktop user, who
is asked for the administrator's password when needed. The last line of
--all, --printer, --sync, --remove and --remove-all on standard output
is "changed" when they created, changed or removed a queue, and
"unchanged" when every queue was already as asked (queues that point at the
printer already are left alone); a run that stops before touching a queue
prints neither, and a run with --dry-run prints its plan instead.

A queue counts as this program's when it prints to a printer of a Vantrosa
print server the way this program sets queues up; --remove and --remove-all
never remove another queue, and --all, --printer and --sync never replace
another queue unless root names it with --replace (--all, --printer).

Exit status: 0 every chosen printer has its queue (--list: the list was
printed; --remove, --remove-all: no queue asked for is left); 1 failure, the
printers left without a queue (or the queues left) named on standard error;
2 a --printer NAME the service does not offer, nothing installed, or a
--remove NAME whose queue this program did not make, nothing removed;
64 wrong usage. Cancel in the window ends with 0 and changes nothing.
)";

CommandLine usageError(const std::string& problem) {
  return {.err = "vantrosa-print-setup: " + problem + "\n" + std::string(usageText), .status = usageStatus};
}

const Mode* modeOf(std::string_view option) {
  const auto found = std::ranges::find(modeTable, option, &Mode::option);
  return found == std::end(modeTable) || option.empty() ? nullptr : &*found;
}

// Installs printers: --all, --printer and --sync.
bool installs(const Mode& mode) { return mode.asksPrintServer && mode.needsCupsAdministrator; }

}  // namespace

std::span<const Mode> modes() { return modeTable; }

CommandLine readCommandLine(const std::vector<std::string>& args, std::string_view version) {
  Request request;
  const Mode* chosen = nullptr;
  bool http = false;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    const bool hasValue = at + 1 < args.size();
    if (arg == "--help") return {.out = std::string(usageText) + std::string(helpText)};
    if (arg == "--version") return {.out = "vantrosa-print-setup " + std::string(version) + "\n"};
    if (arg == "--http") {
      http = true;
    } else if (arg == "--dry-run") {
      request.dryRun = true;
    } else if (arg == "--json") {
      request.json = true;    } else if (arg == "--replace") {
      if (!hasValue) return usageError("--replace needs a queue's name");
      request.replaceQueues.push_back(args[++at]);
    } else if (const Mode* mode = modeOf(arg)) {
      if (chosen != nullptr && chosen != mode) {
        return usageError(arg + " does not go with " + std::string(chosen->option));
      }
      chosen = mode;
      if (mode->takesNames) {
        if (!hasValue) return usageError(arg + " needs a printer's name");
        request.names.push_back(args[++at]);
      }
    } else if (arg.starts_with('-')) {
      return usageError("unknown option " + arg);
    } else {
      if (request.hostPort) return usageError("one host_port at most");
      request.hostPort = arg;
    }
  }
  request.mode = chosen != nullptr ? chosen : &modeTable[0];
  if (!request.replaceQueues.empty() && !request.mode->takesReplace) {
    return usageError("--replace goes with --all or --printer");
  }
  if (!request.mode->asksPrintServer && (http || request.hostPort)) {
    return usageError(std::string(request.mode->option) + " asks no print server: it takes no --http or host_port");
  }
  if (request.dryRun && !request.mode->takesDryRun) {
    return usageError("--dry-run goes with --all, --printer, --sync, --remove or --remove-all");
  }
  if (request.json && !request.mode->takesJson) return usageError("--json goes with --list");
  std::optional<fleet::TypedAddress> address;
  if (request.hostPort) {
    auto read = fleet::readServerAddress(*request.hostPort);
    if (!read) return usageError(read.error().message());
    address = std::move(*read);
  }
  if (http || (address && address->plainHttp)) request.fetchOptions.push_back("-useSSL=false");
  if (address) request.fetchOptions.push_back(address->hostPort);
  return {.request = std::move(request)};
}

int run(Steps& steps, const Request& request) {
  const Mode& mode = *request.mode;
  const bool window = mode.option.empty();
  Messages messages(steps);
  if (window && steps.runsAsRoot()) {
    messages.warn("the printer list is not shown to root; start vantrosa-print-setup as the desktop user, who is "
                  "asked for the administrator's password when needed, or install as root with --all or --printer");
    return 1;
  }
  if (!window) steps.forgetDisplay();
  if (mode.needsCupsAdministrator && !request.dryRun && !steps.mayAdministerCups()) {
    return messages.fail(mode.asksPrintServer
                             ? "installing printers without a window needs root or membership of a CUPS "
                               "administrators' group (lpadmin); nothing was installed"
                             : "removing queues needs root or membership of a CUPS administrators' group "
                               "(lpadmin); nothing was removed");
  }
  if (mode.asksPrintServer) {
    const bool rootInstalls = !window && installs(mode) && !request.dryRun && steps.runsAsRoot();
    if (!steps.hasProgram(clientProgram) || (rootInstalls && !steps.hasProgram(installAsRootProgram))) {
      return messages.fail(messages.missingPrograms());
    }
  }
  return mode.run(steps, request);
}

}  // namespace launcher
