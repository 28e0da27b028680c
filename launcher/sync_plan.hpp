#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/vantrosa/printer_json.hpp"
#include "support/cupsqueues/cupsqueues.hpp"
#include "support/errors/error.hpp"

// What following the print service means for this machine's queues: which
// offered printers get a queue, which of this product's queues move to the
// server that now offers their printer, and which are retired. A pure
// function of what the service offered and what the scheduler has, so that a
// dry run and the real run make the same plan.
namespace fleet {

// What the print service said in one fetch run.
struct ServiceOffer {
  std::vector<std::string> servers;      // every server URL the service listed
  std::vector<std::string> unreachable;  // those of them whose printers could not be read
  std::vector<vantrosa::PrinterJSON> printers;  // every printer the others offered
};

enum class SyncAction {
  install,   // no queue of the printer's queue name: make it
  repoint,   // this product's queue for the printer prints to another server of the service
  remove,    // this product's queue at a server of the service that no longer offers its printer
  keep,      // already right, or at a server that could not be asked
  conflict,  // the printer's queue name is taken by a queue that is not this service's: left alone
};

struct SyncStep {
  SyncAction action;
  std::string queue;    // the queue's name, as CUPS has it where it exists
  std::string printer;  // the offered printer's name; empty for remove and for keep of a retired-looking queue
  std::string from;     // the queue's device URI now; empty for install
  std::string to;       // the device URI it gets; empty for remove, keep and conflict
  bool operator==(const SyncStep&) const = default;
};

// The steps, offered printers first in the service's order (of several
// records of one name the last counts, as in the install run), then the queues
// to retire in the scheduler's order. A queue counts as the service's when
// this product made it (the rule `--remove` uses) and it prints to one of
// the service's servers; no other queue is ever changed. The queue of a
// server that could not be asked is kept, whatever its printer. When the
// service offers no printer at all the plan is refused, so that an outage
// never looks like every printer retired.
errors::Result<std::vector<SyncStep>> planSync(const ServiceOffer& offer, const std::vector<cupsqueues::Queue>& queues);

// What an install of the chosen printers would do (--all, --printer):
// install where a printer has no queue, keep where its queue already prints
// to it, re-point a queue that `mayReplace` lets the install run take over,
// and report a conflict for any other queue of the printer's name.
using ReplaceRule = std::function<bool(const cupsqueues::Queue&)>;
std::vector<SyncStep> planInstall(const std::vector<vantrosa::PrinterJSON>& chosen,
                                  const std::vector<cupsqueues::Queue>& queues, const ReplaceRule& mayReplace);

// The servers of the service as the fetch run's log tells them: every server
// it asked for printers, in order, and those whose printers it could not
// read. Only the last fetch run in the log counts; the printers are left
// for the caller (they are in the printers file). A log that says nothing
// of servers gives none, so that no queue counts as the service's.
ServiceOffer serversOfFetchRun(std::string_view installerLog);

// The plan's line for a person or a fleet tool: "install NAME",
// "re-point NAME FROM -> TO", "remove NAME", "keep NAME", or
// "conflict NAME" for a name taken by another queue.
std::string describe(const SyncStep& step);

}  // namespace fleet
