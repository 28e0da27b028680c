#include "launcher/sync_plan.hpp"

#include <algorithm>
#include <string_view>

#include "support/handoff/queue.hpp"
#include "support/textfmt/textfmt.hpp"

namespace fleet {

namespace {

// The server of the service whose queue addresses `uri` is one of, or null.
const std::string* serverOf(const std::vector<std::string>& servers, std::string_view uri) {
  const auto server = std::ranges::find_if(
      servers, [&](const std::string& url) { return uri.starts_with(handoff::cupsPrinterURIPrefix(url)); });
  return server == servers.end() ? nullptr : &*server;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::any_of(names, [&](const std::string& taken) { return handoff::sameQueueName(taken, name); });
}

SyncStep stepFor(const ServiceOffer& offer, const std::vector<cupsqueues::Queue>& queues,
                 const vantrosa::PrinterJSON& printer) {
  const std::string queueName = handoff::queueName(printer.Name);
  const std::string to = handoff::cupsPrinterURI(printer.ServerURL, printer.Name);
  const cupsqueues::Queue* queue = cupsqueues::Find(queues, queueName);
  if (queue == nullptr) return {SyncAction::install, queueName, printer.Name, "", to};
  if (queue->deviceUri == to) return {SyncAction::keep, queue->name, printer.Name, queue->deviceUri, ""};
  if (handoff::madeByThisProduct(queue->name, queue->deviceUri) &&
      serverOf(offer.servers, queue->deviceUri) != nullptr) {
    return {SyncAction::repoint, queue->name, printer.Name, queue->deviceUri, to};
  }
  return {SyncAction::conflict, queue->name, printer.Name, queue->deviceUri, ""};
}

}  // namespace

errors::Result<std::vector<SyncStep>> planSync(const ServiceOffer& offer,
                                               const std::vector<cupsqueues::Queue>& queues) {
  if (offer.printers.empty()) return errors::fail("the print service offers no printers; nothing was changed");

  std::vector<SyncStep> steps;
  // Queue names as CUPS matches them: each goes to the first printer that
  // asks for it, and no queue a printer has is retired.
  std::vector<std::string> claimed;
  for (const vantrosa::PrinterJSON& printer : offer.printers) {
    SyncStep step = stepFor(offer, queues, printer);
    if (contains(claimed, step.queue)) {
      step = {SyncAction::conflict, step.queue, printer.Name, step.from, ""};
    } else {
      claimed.push_back(step.queue);
    }
    steps.push_back(std::move(step));
  }

  for (const cupsqueues::Queue& queue : queues) {
    if (contains(claimed, queue.name) || !handoff::madeByThisProduct(queue.name, queue.deviceUri)) continue;
    const std::string* server = serverOf(offer.servers, queue.deviceUri);
    if (server == nullptr) continue;  // another service's queue
    const bool askable = std::ranges::find(offer.unreachable, *server) == offer.unreachable.end();
    steps.push_back({askable ? SyncAction::remove : SyncAction::keep, queue.name, "", queue.deviceUri, ""});
  }
  return steps;
}

std::string describe(const SyncStep& step) {
  const std::string queue = textfmt::escapeControlCharacters(step.queue);
  switch (step.action) {
    case SyncAction::install:
      return "install " + queue;
    case SyncAction::repoint:
      return "re-point " + queue + " " + textfmt::escapeControlCharacters(step.from) + " -> " +
             textfmt::escapeControlCharacters(step.to);
    case SyncAction::remove:
      return "remove " + queue;
    case SyncAction::keep:
      return "keep " + queue;
    case SyncAction::conflict:
      return "conflict " + queue;
  }
  return queue;
}

}  // namespace fleet
