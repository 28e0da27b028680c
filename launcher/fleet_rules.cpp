#include "launcher/fleet_rules.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "client/commandline/host_port.hpp"
#include "client/install.hpp"
#include "support/handoff/queue.hpp"
#include "support/handoff/selection_file.hpp"
#include "client/server_address.hpp"
#include "client/vantrosa/url.hpp"
#include "support/textfmt/textfmt.hpp"

namespace fleet {

errors::Status checkHostPort(std::string_view hostPort) {
  const std::string text(hostPort);
  if (text.empty()) return errors::fail("no address was given");
  // The client would take it for one of its options.
  if (text.starts_with('-')) return errors::fail(fmt::format("{} is not a host name", textfmt::quote(text)));
  const auto [host, port] = commandline::splitCommandLineHostPort(text);
  if (host.empty()) return errors::fail(fmt::format("{} names no host", textfmt::quote(text)));
  const std::string baseURL = client::buildServerBaseURL(host, port, true);
  const errors::Result<vantrosa::URL> url = vantrosa::URL::parse(baseURL);
  if (!url) return errors::fail(fmt::format("{} is not a print server's address: {}", textfmt::quote(text),
                                            url.error().message()));
  // Whatever does not end up as the host and the port (a path, user
  // information) would send the client elsewhere than the user wrote.
  const std::string wanted = host + ":" + (port.empty() ? "9164" : port);
  if (!handoff::sameQueueName(url->hostAndPort, wanted)) {
    return errors::fail(fmt::format("{} is not a print server's address: only a host and its port go in it",
                                    textfmt::quote(text)));
  }
  return {};
}

std::vector<std::string> linesToInstall(const std::vector<std::string>& chosenLines,
                                        const std::vector<vantrosa::PrinterJSON>& printers,
                                        const std::vector<cupsqueues::Queue>& queues) {
  const std::unordered_map<std::string, vantrosa::PrinterJSON> byName = client::getPrintersMap(printers);
  std::vector<std::string> lines;
  for (const std::string& line : chosenLines) {
    const std::string name = handoff::getPrinterName(line);
    if (name.empty()) continue;
    const auto printer = byName.find(name);
    const cupsqueues::Queue* queue = cupsqueues::Find(queues, handoff::queueName(name));
    const bool asTheInstallRunWouldMakeIt =
        printer != byName.end() && queue != nullptr &&
        queue->deviceUri == handoff::cupsPrinterURI(printer->second.ServerURL, printer->second.Name);
    if (!asTheInstallRunWouldMakeIt) lines.push_back(line);
  }
  return lines;
}

std::vector<PrinterLine> printerLines(const std::vector<std::string>& lines) {
  std::vector<PrinterLine> printers;
  for (std::string line : lines) {
    if (line.ends_with('\r')) line.pop_back();
    std::string name = handoff::getPrinterName(line);
    if (name.empty()) continue;
    std::string queue = handoff::queueName(name);
    printers.push_back({std::move(line), std::move(name), std::move(queue)});
  }
  return printers;
}

NamedChoice chooseNamedPrinters(const std::vector<PrinterLine>& offered, const std::vector<std::string>& names) {
  NamedChoice choice;
  for (const PrinterLine& printer : offered) {
    if (std::ranges::find(names, printer.name) != names.end()) choice.lines.push_back(printer.line);
  }
  for (const std::string& name : names) {
    const bool found = std::ranges::any_of(offered, [&](const PrinterLine& printer) { return printer.name == name; });
    if (!found && std::ranges::find(choice.unknown, name) == choice.unknown.end()) choice.unknown.push_back(name);
  }
  return choice;
}

QueueCheck checkQueues(const std::vector<PrinterLine>& chosen, const std::vector<cupsqueues::Queue>& queues) {
  QueueCheck check;
  for (const PrinterLine& printer : chosen) {
    auto& sorted = cupsqueues::Find(queues, printer.queue) != nullptr ? check.installed : check.missing;
    sorted.push_back(printer.name);
  }
  return check;
}

Removal planRemoval(const std::vector<cupsqueues::Queue>& queues, const std::vector<std::string>& names) {
  Removal removal;
  for (const std::string& name : names) {
    const cupsqueues::Queue* queue = cupsqueues::Find(queues, handoff::queueName(name));
    if (queue == nullptr) {
      removal.absent.push_back(name);
    } else if (!handoff::madeByThisProduct(queue->name, queue->deviceUri)) {
      removal.foreign.push_back(*queue);
    } else if (std::ranges::find(removal.queues, queue->name) == removal.queues.end()) {
      removal.queues.push_back(queue->name);
    }
  }
  return removal;
}

Removal planRemovalOfAll(const std::vector<cupsqueues::Queue>& queues) {
  Removal removal;
  for (const cupsqueues::Queue& queue : queues) {
    if (handoff::madeByThisProduct(queue.name, queue.deviceUri)) removal.queues.push_back(queue.name);
  }
  return removal;
}

}  // namespace fleet
