#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/vantrosa/printer_json.hpp"
#include "support/cupsqueues/cupsqueues.hpp"
#include "support/errors/error.hpp"

// The launcher's decisions about the print server's address and about the
// CUPS queues of this machine: which address the user may give, which queues
// this product made, which chosen printers already have the queue an install
// run would give them, and which queues a removal takes away. Pure functions
// over the names-file lines and the scheduler's queue list; the launcher reads
// them and acts.
namespace fleet {

// Whether `hostPort` is a print server's address in the client's host_port
// form ("printsrv.example_9164", or a host alone for the default port): the
// client's own split and base URL, which must parse and take the whole text
// as its host and port. Fails with the reason a user can act on.
errors::Status checkHostPort(std::string_view hostPort);

// The printers' chosen lines (names-file lines) whose queue an install run
// would still create or change: every line except those whose printer
// already has a queue of its name pointing at the device URI the install run
// would give it. A line whose printer is not among `printers` stays (the
// install run reports it); a line that names no printer goes (the install
// run skips it). The order is kept.
std::vector<std::string> linesToInstall(const std::vector<std::string>& chosenLines,
                                        const std::vector<vantrosa::PrinterJSON>& printers,
                                        const std::vector<cupsqueues::Queue>& queues);

// A names-file line that names a printer, with the printer's name and the
// name of the queue the install run gives it.
struct PrinterLine {
  std::string line;
  std::string name;
  std::string queue;
  bool operator==(const PrinterLine&) const = default;
};

// The lines of `lines` that name a printer, in order; a carriage return at a
// line's end is dropped, as the install run drops it.
std::vector<PrinterLine> printerLines(const std::vector<std::string>& lines);

// What --printer NAME... picks from the printers offered: every offered line
// whose printer's name is one of `names` (exactly, an empty name too), in the
// offered order, and the names no line stands for, each once, in the order
// given.
struct NamedChoice {
  std::vector<std::string> lines;
  std::vector<std::string> unknown;
};
NamedChoice chooseNamedPrinters(const std::vector<PrinterLine>& offered, const std::vector<std::string>& names);

// The chosen printers sorted by whether the scheduler has their queue now,
// by the queue's name as CUPS matches it (a name such as "-l" is a name like
// any other). The install run's own report is not the answer: the queues are.
struct QueueCheck {
  std::vector<std::string> installed;
  std::vector<std::string> missing;
};
QueueCheck checkQueues(const std::vector<PrinterLine>& chosen, const std::vector<cupsqueues::Queue>& queues);

// What removing queues by name does. A name is a queue's name or a printer's
// name as the print service gives it (both name the queue the install run
// makes).
struct Removal {
  std::vector<std::string> queues;   // this product's queues to remove, as CUPS names them, each once
  std::vector<std::string> absent;   // names with no queue: nothing to do
  std::vector<cupsqueues::Queue> foreign;  // queues named that this product did not make
};

// The removal of the queues `names` stand for.
Removal planRemoval(const std::vector<cupsqueues::Queue>& queues, const std::vector<std::string>& names);

// The removal of every queue this product made.
Removal planRemovalOfAll(const std::vector<cupsqueues::Queue>& queues);

}  // namespace fleet
