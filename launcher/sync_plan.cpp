/*
 * Turns printer records and the scheduler's queues into an ordered list of steps, without changing
 * a queue itself. planSync and planInstall share printerSteps, which asks stepFor about one
 * printer at a time and notes each queue name it hands out in a set of claimed names. planSync
 * then reads that set to find the leftover queues to remove or keep, so the printers have to be
 * planned first. serversOfFetchRun rebuilds an offer's server lists from a log, and describe
 * writes one step as text.
 */
#include "launcher/sync_plan.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "support/bxlog/log_reader.hpp"
#include "support/handoff/queue.hpp"
#include "support/textfmt/textfmt.hpp"

namespace fleet {

namespace {

// The server of the service whose queue addresses `uri` is one of, or null.
const std::string* serverOf(const std::vector<std::string>& servers, std::string_view uri) {
  // The first listed server whose prefix matches wins. The result points into `servers`, so it
  // holds only while that vector stays unchanged.
  const auto server = std::ranges::find_if(
      servers, [&](const std::string& url) { return uri.starts_with(handoff::cupsPrinterURIPrefix(url)); });
  return server == servers.end() ? nullptr : &*server;
}

// The order of the tests matters: a queue already at `to` is kept before `mayReplace` is asked, so
// a queue the rule would refuse is still no conflict when its address is right. A step for an
// existing queue carries that queue's own name: printer LAB that finds queue Lab gives a step for
// Lab.
SyncStep stepFor(const vantrosa::PrinterJSON& printer, const std::vector<cupsqueues::Queue>& queues,
                 const ReplaceRule& mayReplace) {
  const std::string queueName = handoff::queueName(printer.Name);
  const std::string to = handoff::cupsPrinterURI(printer.ServerURL, printer.Name);
  const cupsqueues::Queue* queue = cupsqueues::Find(queues, queueName);
  if (queue == nullptr) return {SyncAction::install, queueName, printer.Name, "", to};
  if (queue->deviceUri == to) return {SyncAction::keep, queue->name, printer.Name, queue->deviceUri, ""};
  if (mayReplace(*queue)) return {SyncAction::repoint, queue->name, printer.Name, queue->deviceUri, to};
  return {SyncAction::conflict, queue->name, printer.Name, queue->deviceUri, ""};
}

// Queue names as CUPS tells them apart (handoff::queueNameKey).
using QueueNames = std::unordered_set<std::string>;

// The steps of the chosen printers. Of several records of one printer's
// name the last counts, as in the install run; each queue name goes to the
// first printer that asks for it.
std::vector<SyncStep> printerSteps(const std::vector<vantrosa::PrinterJSON>& chosen,
                                   const std::vector<cupsqueues::Queue>& queues, const ReplaceRule& mayReplace,
                                   QueueNames& claimed) {
  // With the records Lab at north, Annex, Lab at south, the map ends as Lab 2 and Annex 1: record
  // 0 is skipped and the plan reads Annex, then Lab at south. The keys are views into `chosen`.
  std::unordered_map<std::string_view, std::size_t> lastOfName;
  for (std::size_t at = 0; at < chosen.size(); ++at) lastOfName[chosen[at].Name] = at;
  std::vector<SyncStep> steps;
  for (std::size_t at = 0; at < chosen.size(); ++at) {
    const vantrosa::PrinterJSON& printer = chosen[at];
    if (lastOfName[printer.Name] != at) continue;
    SyncStep step = stepFor(printer, queues, mayReplace);
    // The name is claimed whatever the step is, a conflict included, so planSync's second loop
    // passes over that queue too.
    if (!claimed.insert(handoff::queueNameKey(step.queue)).second) {
      step = {SyncAction::conflict, step.queue, printer.Name, step.from, ""};
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace

errors::Result<std::vector<SyncStep>> planSync(const ServiceOffer& offer,
                                               const std::vector<cupsqueues::Queue>& queues) {
  if (offer.printers.empty()) return errors::fail("the print service offers no printers; nothing was changed");

  // Queue names as CUPS matches them: no queue a printer has is retired.
  QueueNames claimed;
  // Both tests are needed: without the second, a queue this product made for another service would
  // be re-pointed here.
  const ReplaceRule servicesOwn = [&offer](const cupsqueues::Queue& queue) {
    return handoff::madeByThisProduct(queue.name, queue.deviceUri) && serverOf(offer.servers, queue.deviceUri) != nullptr;
  };
  std::vector<SyncStep> steps = printerSteps(offer.printers, queues, servicesOwn, claimed);
  for (const cupsqueues::Queue& queue : queues) {
    if (claimed.contains(handoff::queueNameKey(queue.name)) ||
        !handoff::madeByThisProduct(queue.name, queue.deviceUri)) {
      continue;
    }
    const std::string* server = serverOf(offer.servers, queue.deviceUri);
    if (server == nullptr) continue;  // another service's queue
    // Whole strings are compared, so an unreachable server has to be spelt exactly as in
    // `servers`; serversOfFetchRun copies it from there.
    const bool askable = std::ranges::find(offer.unreachable, *server) == offer.unreachable.end();
    steps.push_back({askable ? SyncAction::remove : SyncAction::keep, queue.name, "", queue.deviceUri, ""});
  }
  return steps;
}

std::vector<SyncStep> planInstall(const std::vector<vantrosa::PrinterJSON>& chosen,
                                  const std::vector<cupsqueues::Queue>& queues, const ReplaceRule& mayReplace) {
  QueueNames claimed;
  return printerSteps(chosen, queues, mayReplace, claimed);
}

ServiceOffer serversOfFetchRun(std::string_view installerLog) {
  // The fetch run's own lines: "All servers=[...]" starts a run, "Getting
  // printers from URL ..." names the server it asks, and "Could not retrieve
  // printers: ..." right after says that server's printers were not read.
  constexpr std::string_view asking = "Getting printers from ";
  constexpr std::string_view asked = " ...";
  ServiceOffer offer;
  std::size_t start = 0;
  while (start < installerLog.size()) {
    std::size_t end = installerLog.find('\n', start);
    if (end == std::string_view::npos) end = installerLog.size();
    const std::optional<bxlog::LoggedLine> line = bxlog::parseLine(installerLog.substr(start, end - start));
    start = end + 1;
    if (!line) continue;
    const std::string& message = line->message;
    if (message.starts_with("All servers=")) {
      offer = {};
    } else if (message.starts_with(asking) && message.ends_with(asked) && message.size() > asking.size() + asked.size()) {
      // The size test above keeps this subtraction from wrapping: "Getting printers from ..." has
      // 25 characters, yet it matches both the 22-character start and the 4-character end, because
      // they share a space.
      offer.servers.push_back(message.substr(asking.size(), message.size() - asking.size() - asked.size()));
    } else if (line->level == bxlog::Level::Error && message.starts_with("Could not retrieve printers: ") &&
               !offer.servers.empty()) {
      // The failure is put down to the server asked last, so the order of the log's lines decides
      // which one it is.
      offer.unreachable.push_back(offer.servers.back());
    }
  }
  return offer;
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
