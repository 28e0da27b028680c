#include "launcher/modes.hpp"

#include <algorithm>

#include "launcher/flows.hpp"

namespace launcher {
namespace {

constexpr Mode modeTable[] = {
    {"", false, true, false, showWindow},
    {"--list", false, true, false, listPrinters},
    {"--all", false, true, true, installAll},
    {"--printer", true, true, true, installNamed},
    {"--remove", true, false, true, removeNamed},
    {"--remove-all", false, false, true, removeAll},
};

constexpr std::string_view usageText =
    "usage: vantrosa-print-setup [--http] [host_port]\n"
    "       vantrosa-print-setup --list [--http] [host_port]\n"
    "       vantrosa-print-setup --all [--replace QUEUE]... [--http] [host_port]\n"
    "       vantrosa-print-setup --printer NAME [--printer NAME]... [--replace QUEUE]... [--http] [host_port]\n"
    "       vantrosa-print-setup --remove NAME [--remove NAME]...\n"
    "       vantrosa-print-setup --remove-all\n"
    "       vantrosa-print-setup --help | --version\n";

constexpr std::string_view helpText = R"(
Sets up CUPS queues for the printers of a Vantrosa print service. Without
--list, --all, --printer, --remove or --remove-all it shows the printers in
a window and installs the ones the user chooses.

  --list          print the printers the service offers, one a line, and exit
  --all           install every printer the service offers, without a window
  --printer NAME  install the printer the service names NAME, without a
                  window; may be repeated
  --remove NAME   remove the queue this program made for the printer NAME
                  (its queue's name or the printer's); may be repeated
  --remove-all    remove every queue this program made
  --replace QUEUE with --all or --printer, run by root: let the printer of
                  that queue's name replace the queue QUEUE, which this
                  program did not make; may be repeated
  --http          talk to the print server over plain HTTP, not HTTPS
  host_port       the print server, e.g. printsrv.example_9164; without it,
                  it is read from the mounted installer image, and without
                  one the window asks for it
  --help          print this text and exit
  --version       print the version and exit

--all, --printer, --remove and --remove-all need root or membership of a
CUPS administrators' group (lpadmin); they never ask for a password and need
no display. Root gets no window: the window is for the desktop user, who is
asked for the administrator's password when needed. The last line of --all,
--printer, --remove and --remove-all on standard output is "changed" when
they created, changed or removed a queue, and "unchanged" when every queue
was already as asked (queues that point at the printer already are left
alone); a run that stops before touching a queue prints neither.

A queue counts as this program's when it prints to a printer of a Vantrosa
print server the way this program sets queues up; --remove and --remove-all
never remove another queue, and --all and --printer never replace another
queue unless root names it with --replace.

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

// Installs printers: --all and --printer, which --replace goes with.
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
    } else if (arg == "--replace") {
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
  if (!request.replaceQueues.empty() && !installs(*request.mode)) {
    return usageError("--replace goes with --all or --printer");
  }
  if (!request.mode->asksPrintServer && (http || request.hostPort)) {
    return usageError(std::string(request.mode->option) + " asks no print server: it takes no --http or host_port");
  }
  if (http) request.fetchOptions.push_back("-useSSL=false");
  if (request.hostPort) request.fetchOptions.push_back(*request.hostPort);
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
  if (mode.needsCupsAdministrator && !steps.mayAdministerCups()) {
    return messages.fail(mode.asksPrintServer
                             ? "installing printers without a window needs root or membership of a CUPS "
                               "administrators' group (lpadmin); nothing was installed"
                             : "removing queues needs root or membership of a CUPS administrators' group "
                               "(lpadmin); nothing was removed");
  }
  if (mode.asksPrintServer) {
    const bool rootInstalls = !window && installs(mode) && steps.runsAsRoot();
    if (!steps.hasProgram(clientProgram) || (rootInstalls && !steps.hasProgram(installAsRootProgram))) {
      return messages.fail(messages.missingPrograms());
    }
  }
  return mode.run(steps, request);
}

}  // namespace launcher
