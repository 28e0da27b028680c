#pragma once

#include <string>
#include <vector>

#include "client/vantrosa/printer_json.hpp"
#include "support/cupsqueues/cupsqueues.hpp"

// What fleet tools read about this machine: each printer the service offers
// and the state of its queue here.
namespace fleet {

// "installed": the queue of the printer's queue name prints to it as an
// install run makes it; "elsewhere": a queue of that name prints somewhere
// else; "missing": there is no queue of that name.
std::string queueState(const vantrosa::PrinterJSON& printer, const std::vector<cupsqueues::Queue>& queues);

// One JSON document: {"printers": [{"name", "description", "serverURL",
// "queue", "state"}, ...]} in the service's order, two-space indented and
// ended by a line feed. Texts are JSON strings, so a printer's control
// characters arrive escaped.
std::string printerListingJSON(const std::vector<vantrosa::PrinterJSON>& printers,
                               const std::vector<cupsqueues::Queue>& queues);

}  // namespace fleet
