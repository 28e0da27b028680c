#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/handoff/printer_record.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/cupsqueues/cupsqueues.hpp"
#include "support/errors/error.hpp"

// What install-as-root decides before root installs anything for a user:
// which hand-off file it accepts, which chosen printers it installs and which
// it refuses, and why. Pure rules; the program around them opens the files,
// asks the scheduler for its queues and starts the install run.
namespace rootside {

// What one approval may cost. The install run logs every chosen record and
// makes a PPD for each, so the number of printers and the size of what is
// logged for each bound the log and the root run's memory. The selection
// file of any choice within these bounds is far smaller than this; the
// printers file is read record by record, within its own limits.
inline constexpr std::size_t maxSelectionFileBytes = std::size_t{256} << 10;
inline constexpr std::size_t maxChosenPrinters = 200;
inline constexpr std::size_t maxDescriptionBytes = 1024;
inline constexpr std::size_t maxServerURLBytes = 512;
inline constexpr std::size_t maxAuthModeBytes = 64;
// CUPS takes queue names of at most 127 bytes.
inline constexpr std::size_t maxQueueNameBytes = 127;
inline constexpr std::size_t maxAllowListBytes = std::size_t{64} << 10;

// Why CUPS would refuse `queue` as a queue name, or a reason it could be read
// as something else than a name (an option of lpadmin or lpstat), or nothing.
std::optional<std::string> queueNameProblem(std::string_view queue);

// A print server as the allow-list names it: a host (lower case, an IPv6
// address in brackets) and, optionally, a port.
struct ServerEntry {
  std::string host;
  std::optional<int> port;

  bool operator==(const ServerEntry&) const = default;
};

// The server a printer's server URL names, read strictly so that CUPS, which
// reads everything before an "@" as user information, and libcurl, which
// stops the host at "?" or "#", read the same host and port as this check:
// exactly "http://" or "https://" in lower case, a host (a name or IPv4
// address of letters, digits, "-", "." and "_", or an IPv6 address in
// brackets), an optional ":port", and an optional path of unreserved
// characters and "/". No user information, query, fragment, "%", "\\" or
// control character. The host in lower case; the port given, or IPP's own
// (631), where CUPS connects for the ipp or ipps address built from a URL
// that names none. Errors say what is wrong.
errors::Result<ServerEntry> serverOfURL(std::string_view serverURL);

// The administrator's list of allowed print servers: one "host" or
// "host:port" a line; blank lines and lines starting with "#" are skipped,
// white space around an entry is dropped. A line that is not a server
// fails the whole list (naming its line number), so that a typo never opens
// it to every server. An empty list allows every server.
errors::Result<std::vector<ServerEntry>> parseAllowedServers(std::string_view text);

// Whether `server` is on the list: the host matches without regard to case,
// and the port when the entry names one.
bool isAllowed(const std::vector<ServerEntry>& allowed, const ServerEntry& server);

// Which queues of the machine that already exist a run may replace. Every
// run may set up again a queue that prints where the install run would point
// it. Root's own run (a fleet run) may also replace this product's own queues
// (handoff::madeByThisProduct, the rule a removal uses) and the queues an
// administrator hands over by name; a user's run, through pkexec, no other.
struct Replacing {
  bool ownQueues = false;
  std::vector<std::string> named;  // queue names, matched as CUPS matches them
};

// Why one chosen printer is refused, or nothing when it may be installed:
// its record's sizes, a control character or line break in its name or
// description (CUPS writes both into its configuration unescaped), its
// queue name, its server URL (only the strict form serverOfURL takes, and
// the allow-list), and an existing queue of that name (`existing`, or null)
// that `replacing` does not let it replace.
std::optional<std::string> printerProblem(const handoff::PrinterJSON& printer,
                                          const std::vector<ServerEntry>& allowed,
                                          const cupsqueues::Queue* existing, const Replacing& replacing);

// One chosen printer and what became of it.
struct Refusal {
  std::string printer;
  std::string reason;
};

// The install run's share of a selection: root's copies of the two hand-off
// files, holding only the accepted printers, and the refused ones by name.
struct Plan {
  std::string selection;  // the accepted selection lines, one a line
  std::string printers;   // their records, as the printers file holds them
  std::size_t accepted = 0;
  std::vector<Refusal> refused;
};

// Hands each record of the printers file to a visitor: handoff::visitPrinters
// on the open file, or a text's records.
using PrinterSource = std::function<errors::Status(const handoff::PrinterVisitor&)>;

// Decides on every chosen line of `selection` (the picker's file, as
// handoff::readSelectionLines reads it) against the
// records of the printers file that `printers` hands over (the last record of
// a name counts): a line whose printer has no record is refused, and so is
// every printer that printerProblem refuses, against the scheduler's
// `queues`. Only the chosen printers' records are kept, and only those
// within the sizes above, so a large printers file costs no memory. More
// chosen printers than maxChosenPrinters, or files that cannot be read as a
// selection and printers, fail the whole plan.
errors::Result<Plan> planInstall(const std::vector<std::string>& selection, const PrinterSource& printers,
                                 const std::vector<ServerEntry>& allowed,
                                 const std::vector<cupsqueues::Queue>& queues, const Replacing& replacing);

}  // namespace rootside
