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

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// CUPS matches queue names without regard to ASCII letter case.
bool sameQueueName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The printer's name in an escaped path segment, or nothing when the segment
// is not one the install run writes (escapePathSegment's own form).
std::optional<std::string> unescapedPrinterName(std::string_view segment) {
  std::string name;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      name += segment[i];
      continue;
    }
    if (i + 2 >= segment.size()) return std::nullopt;
    const int high = hexValue(segment[i + 1]);
    const int low = hexValue(segment[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (handoff::escapePathSegment(name) != segment) return std::nullopt;
  return name;
}

}  // namespace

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
  if (!sameQueueName(url->hostAndPort, wanted)) {
    return errors::fail(fmt::format("{} is not a print server's address: only a host and its port go in it",
                                    textfmt::quote(text)));
  }
  return {};
}

bool madeByThisProduct(const cupsqueues::Queue& queue) {
  const std::string_view uri = queue.deviceUri;
  std::string_view rest;
  for (std::string_view scheme : {"ipp://", "ipps://"}) {
    if (uri.starts_with(scheme)) rest = uri.substr(scheme.size());
  }
  constexpr std::string_view printers = "/printers/";
  constexpr std::string_view query = "?auth=true";
  const std::size_t authorityEnd = rest.find('/');
  if (authorityEnd == 0 || authorityEnd == std::string_view::npos || !rest.ends_with(query)) return false;
  const std::string_view path = rest.substr(0, rest.size() - query.size());
  const std::size_t printersAt = path.rfind(printers);
  if (printersAt == std::string_view::npos || printersAt < authorityEnd) return false;
  const std::optional<std::string> name = unescapedPrinterName(path.substr(printersAt + printers.size()));
  return name && !name->empty() && sameQueueName(handoff::queueName(*name), queue.name);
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

Removal planRemoval(const std::vector<cupsqueues::Queue>& queues, const std::vector<std::string>& names) {
  Removal removal;
  for (const std::string& name : names) {
    const cupsqueues::Queue* queue = cupsqueues::Find(queues, handoff::queueName(name));
    if (queue == nullptr) {
      removal.absent.push_back(name);
    } else if (!madeByThisProduct(*queue)) {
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
    if (madeByThisProduct(queue)) removal.queues.push_back(queue.name);
  }
  return removal;
}

}  // namespace fleet
