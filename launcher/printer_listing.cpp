#include "launcher/printer_listing.hpp"

#include <nlohmann/json.hpp>

#include "support/handoff/queue.hpp"

namespace fleet {

std::string queueState(const vantrosa::PrinterJSON& printer, const std::vector<cupsqueues::Queue>& queues) {
  const cupsqueues::Queue* queue = cupsqueues::Find(queues, handoff::queueName(printer.Name));
  if (queue == nullptr) return "missing";
  return queue->deviceUri == handoff::cupsPrinterURI(printer.ServerURL, printer.Name) ? "installed" : "elsewhere";
}

std::string printerListingJSON(const std::vector<vantrosa::PrinterJSON>& printers,
                               const std::vector<cupsqueues::Queue>& queues) {
  nlohmann::ordered_json listed = nlohmann::ordered_json::array();
  for (const vantrosa::PrinterJSON& printer : printers) {
    listed.push_back({{"name", printer.Name},
                      {"description", printer.Description},
                      {"serverURL", printer.ServerURL},
                      {"queue", handoff::queueName(printer.Name)},
                      {"state", queueState(printer, queues)}});
  }
  // Invalid UTF-8 is replaced rather than thrown on: the listing is for
  // reading, and the records have been read as UTF-8 already.
  return nlohmann::ordered_json{{"printers", std::move(listed)}}.dump(2, ' ', false,
                                                                      nlohmann::json::error_handler_t::replace) +
         "\n";
}

}  // namespace fleet
