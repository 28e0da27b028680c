/*
 * Turns the command line into a Request and then carries that request out. readCommandLine goes
 * through the arguments once, holds the result against the flags of the chosen row in modeTable,
 * and gives back either a request or text to print with a status. run takes such a request, uses
 * the same row to decide about the display, the rights and the programs needed, and hands over to
 * the row's function. Modes are passed around as pointers into that one constant table, so they
 * can be compared by address and stay valid for as long as the program runs.
 */
#include "launcher/modes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "launcher/flows.hpp"
#include "launcher/server_address_forms.hpp"
#include "launcher/translation.hpp"

namespace launcher {
namespace {

// The window's row has to stay first: readCommandLine falls back to modeTable[0] when no mode
// option is given, and run knows the window by its empty option. The flags drive both the checks
// on the command line and those before a run, so a new mode gets them from its row. The usage
// text, the help paragraphs and the messages that list options are written out by hand and do not
// follow the table.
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
};

// The usage and --help texts, read from the catalogs when they are printed.
constexpr const char* usageText =
    // TRANSLATORS: the usage lines of --help and of a wrong command line.
    // Keep "vantrosa-print-setup", the options and host_port as they are;
    // NAME and QUEUE are what the user types, which --help's list names the
    // same way.
    N_("usage: vantrosa-print-setup [--http] [host_port]\n"
       "       vantrosa-print-setup --list [--json] [--http] [host_port]\n"
       "       vantrosa-print-setup --all [--replace QUEUE]... [--dry-run] [--http] [host_port]\n"
       "       vantrosa-print-setup --printer NAME [--printer NAME]... [--replace QUEUE]... [--dry-run] [--http] [host_port]\n"
       "       vantrosa-print-setup --sync [--dry-run] [--http] [host_port]\n"
       "       vantrosa-print-setup --remove NAME [--remove NAME]... [--dry-run]\n"
       "       vantrosa-print-setup --remove-all [--dry-run]\n"
       "       vantrosa-print-setup --help | --version\n");

// --help after the usage lines, a paragraph a message so that a translator
// meets one subject at a time.
constexpr const char* helpParagraphs[] = {
    N_("Sets up CUPS queues for the printers of a Vantrosa print service. Without\n"
       "--list, --all, --printer, --sync, --remove or --remove-all it shows the\n"
       "printers in a window and installs the ones the user chooses.\n"),
    // TRANSLATORS: keep each option as it is and its description starting in
    // the same column (on the next line after a long option). The states
    // after --json, the lines in quotes after --dry-run, and "changed" and
    // "unchanged" in the paragraph after are what the program prints for
    // scripts, which read them in English: keep them as they are.
    N_("  --list          print the printers the service offers, one a line, and exit\n"
       "  --json          with --list: print one JSON document instead, with each\n"
       "                  printer's queue name and its queue's state on this computer\n"
       "                  (installed, elsewhere or missing)\n"
       "  --all           install every printer the service offers, without a window\n"
       "  --printer NAME  install the printer the service names NAME, without a\n"
       "                  window; may be repeated\n"
       "  --sync          make this computer's queues for the service match what it\n"
       "                  offers: install what is new, re-point a queue whose printer\n"
       "                  moved to another of its servers, remove the queues of\n"
       "                  printers it no longer offers; nothing changes when the\n"
       "                  service cannot be asked or offers no printers\n"
       "  --dry-run       with --all, --printer, --sync, --remove or --remove-all:\n"
       "                  print what would be done, one line a queue (\"install NAME\",\n"
       "                  \"re-point NAME FROM -> TO\", \"remove NAME\", \"keep NAME\",\n"
       "                  \"conflict NAME\"), and change nothing; needs no rights\n"
       "  --remove NAME   remove the queue this program made for the printer NAME\n"
       "                  (its queue's name or the printer's); may be repeated\n"
       "  --remove-all    remove every queue this program made\n"
       "  --replace QUEUE with --all or --printer, run by root: let the printer of\n"
       "                  that queue's name replace the queue QUEUE, which this\n"
       "                  program did not make; may be repeated\n"
       "  --http          talk to the print server over plain HTTP, not HTTPS\n"
       "  host_port       the print server: printsrv.example, printsrv.example:9164,\n"
       "                  printsrv.example_9164, [::1]:9164, or a URL such as\n"
       "                  https://printsrv.example:9164 (an http:// URL means\n"
       "                  --http); without it, it is read from the mounted installer\n"
       "                  image, and without one the window asks for it\n"
       "  --help          print this text and exit\n"
       "  --version       print the version and exit\n"),
    N_("--all, --printer, --sync, --remove and --remove-all need root or membership\n"
       "of a CUPS administrators' group (lpadmin); they never ask for a password and\n"
       "need no display. Root gets no window: the window is for the desktop user, who\n"
       "is asked for the administrator's password when needed. The last line of\n"
       "--all, --printer, --sync, --remove and --remove-all on standard output\n"
       "is \"changed\" when they created, changed or removed a queue, and\n"
       "\"unchanged\" when every queue was already as asked (queues that point at the\n"
       "printer already are left alone); a run that stops before touching a queue\n"
       "prints neither, and a run with --dry-run prints its plan instead.\n"),
    N_("A queue counts as this program's when it prints to a printer of a Vantrosa\n"
       "print server the way this program sets queues up; --remove and --remove-all\n"
       "never remove another queue, and --all, --printer and --sync never replace\n"
       "another queue unless root names it with --replace (--all, --printer).\n"),
    N_("Exit status: 0 every chosen printer has its queue (--list: the list was\n"
       "printed; --remove, --remove-all: no queue asked for is left); 1 failure, the\n"
       "printers left without a queue (or the queues left) named on standard error;\n"
       "2 a --printer NAME the service does not offer, nothing installed, or a\n"
       "--remove NAME whose queue this program did not make, nothing removed;\n"
       "64 wrong usage. Cancel in the window ends with 0 and changes nothing.\n"),
};

// Each paragraph is looked up as a message of its own, as the catalogs hold them separately. The
// texts end with a line break already, so the one put in front of each paragraph makes an empty
// line between them.
std::string helpText() {
  std::string text = _(usageText);
  for (const char* paragraph : helpParagraphs) text += "\n" + std::string(_(paragraph));
  return text;
}

// Leaves the request empty, which is how the caller sees that there is nothing to run. The text
// goes to err, not out, so a script that reads standard output gets no usage lines mixed into it.
CommandLine usageError(const std::string& problem) {
  return {.err = "vantrosa-print-setup: " + problem + "\n" + _(usageText), .status = usageStatus};
}

// Finds the row by its exact option. An empty argument would match the window's row, so it is
// turned into nullptr here; readCommandLine then takes it for a host_port instead of a choice of
// mode.
const Mode* modeOf(std::string_view option) {
  const auto found = std::ranges::find(modeTable, option, &Mode::option);
  return found == std::end(modeTable) || option.empty() ? nullptr : &*found;
}

// Installs printers: --all, --printer and --sync.
bool installs(const Mode& mode) { return mode.asksPrintServer && mode.needsCupsAdministrator; }

}  // namespace

// The span refers to the static table and copies nothing, so callers may keep it and the addresses
// of its rows.
std::span<const Mode> modes() { return modeTable; }

// Reads from left to right and stops at the first thing that settles the outcome. Rules about one
// argument are checked in the loop; rules about how options combine wait until the loop is over,
// because the mode may come after the options that depend on it, as in "--replace OLD --all".
CommandLine readCommandLine(const std::vector<std::string>& args, std::string_view version) {
  Request request;
  const Mode* chosen = nullptr;
  bool http = false;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    // The next argument is taken as the value whatever it looks like: "--printer --all" asks for a
    // printer named "--all" and does not choose the --all mode.
    const bool hasValue = at + 1 < args.size();
    // Wins over whatever follows it, but not over a mistake before it: "--help --bogus" prints the
    // help with status 0, "--bogus --help" is a usage error.
    if (arg == "--help") return {.out = helpText()};
    if (arg == "--version") return {.out = "vantrosa-print-setup " + std::string(version) + "\n"};
    if (arg == "--http") {
      http = true;
    } else if (arg == "--dry-run") {
      request.dryRun = true;
    } else if (arg == "--json") {
      request.json = true;
    } else if (arg == "--replace") {
      if (!hasValue) return usageError(_("--replace needs a queue's name"));
      // The increment steps over the value, so that the loop does not read it again as an option
      // or a host_port.
      request.replaceQueues.push_back(args[++at]);
    } else if (const Mode* mode = modeOf(arg)) {
      // Only a different mode is turned down; the same one may come again, which is how --printer
      // and --remove collect several names. For "--all --printer A" the message reads "--printer
      // does not go with --all".
      if (chosen != nullptr && chosen != mode) {
        // TRANSLATORS: two of the options --list, --all, --printer, --sync,
        // --remove and --remove-all: the later one on the command line first.
        return usageError(fmt::format(fmt::runtime(_("{} does not go with {}")), arg, chosen->option));
      }
      chosen = mode;
      if (mode->takesNames) {
        // TRANSLATORS: --printer or --remove.
        if (!hasValue) return usageError(fmt::format(fmt::runtime(_("{} needs a printer's name")), arg));
        // Names are kept in the order given, and repeated ones are not dropped here.
        request.names.push_back(args[++at]);
      }
    } else if (arg.starts_with('-')) {
      // TRANSLATORS: the option as the user typed it.
      return usageError(fmt::format(fmt::runtime(_("unknown option {}")), arg));
    } else {
      // Tests whether a host_port was given, not whether it holds text, so an empty first one
      // counts too.
      if (request.hostPort) return usageError(_("one host_port at most"));
      request.hostPort = arg;
    }
  }
  // From here on the mode is set, and the checks below and run dereference it without asking.
  request.mode = chosen != nullptr ? chosen : &modeTable[0];
  if (!request.replaceQueues.empty() && !request.mode->takesReplace) {
    return usageError(_("--replace goes with --all or --printer"));
  }
  // --remove and --remove-all work without a server, so an address given to them is reported and
  // not silently passed over. It also means that their fetchOptions stay empty.
  if (!request.mode->asksPrintServer && (http || request.hostPort)) {
    // TRANSLATORS: --remove or --remove-all.
    return usageError(fmt::format(fmt::runtime(_("{} asks no print server: it takes no --http or host_port")),
                                  request.mode->option));
  }
  // The window's row has neither takesDryRun nor takesJson, so --dry-run or --json without a mode
  // option ends in a usage error as well.
  if (request.dryRun && !request.mode->takesDryRun) {
    return usageError(_("--dry-run goes with --all, --printer, --sync, --remove or --remove-all"));
  }
  if (request.json && !request.mode->takesJson) return usageError(_("--json goes with --list"));
  std::optional<fleet::TypedAddress> address;
  if (request.hostPort) {
    // An address that cannot be read is a usage error with the reader's own message, found before
    // anything has run.
    auto read = fleet::readServerAddress(*request.hostPort);
    if (!read) return usageError(read.error().message());
    address = std::move(*read);
  }
  // Plain HTTP is asked for by --http or by the address itself, and adds the switch once even when
  // both say so. The switch goes ahead of the address: "--list --http HOST" gives "-useSSL=false"
  // and then the host_port as read from HOST. With neither given the list stays empty.
  if (http || (address && address->plainHttp)) request.fetchOptions.push_back("-useSSL=false");
  if (address) request.fetchOptions.push_back(address->hostPort);
  return {.request = std::move(request)};
}

// Needs a request whose mode is set, as readCommandLine leaves it; a default Request holds a null
// mode. The checks run in a fixed order, and the first that fails ends the run before the mode's
// function is called.
int run(Steps& steps, const Request& request) {
  const Mode& mode = *request.mode;
  const bool window = mode.option.empty();
  Messages messages(steps);
  // Checked first, so that root is told about the window and not about a program that is lacking.
  if (window && steps.runsAsRoot()) {
    messages.warn(_("the printer list is not shown to root; start vantrosa-print-setup as the desktop user, who is "
                    "asked for the administrator's password when needed, or install as root with --all or --printer"));
    return 1;
  }
  // Comes before the mode's function, so that nothing it does can wait for a click on a display.
  if (!window) steps.forgetDisplay();
  // A dry run changes no queue, so it goes on without the rights.
  if (mode.needsCupsAdministrator && !request.dryRun && !steps.mayAdministerCups()) {
    // Only modes that need the rights get here, and among those asksPrintServer is true for the
    // installing ones (--all, --printer, --sync) and false for the removing ones, which picks the
    // matching message.
    return messages.fail(mode.asksPrintServer
                             ? _("installing printers without a window needs root or membership of a CUPS "
                                 "administrators' group (lpadmin); nothing was installed")
                             : _("removing queues needs root or membership of a CUPS administrators' group "
                                 "(lpadmin); nothing was removed"));
  }
  if (mode.asksPrintServer) {
    // The second program is asked for only when root really installs. --list, a dry run, the
    // window and a CUPS administrator who is not root get by with the client alone at this point,
    // and the removing modes skip both.
    const bool rootInstalls = !window && installs(mode) && !request.dryRun && steps.runsAsRoot();
    if (!steps.hasProgram(clientProgram) || (rootInstalls && !steps.hasProgram(installAsRootProgram))) {
      return messages.fail(messages.missingPrograms());
    }
  }
  // What the mode's function returns becomes the launcher's exit status unchanged.
  return mode.run(steps, request);
}

}  // namespace launcher
