/*
 * Decides which of a user's chosen printers root installs, and words the reason for each one it
 * turns down. planInstall collects the chosen names, judges their records as the source hands them
 * over, then writes the result in selection order. printerProblem does the judging: it runs the
 * size limits, queueNameProblem, serverOfURL and isAllowed in turn and returns the first reason
 * found. Hosts from URLs and from the allow-list both pass through lowerCase, so isAllowed can
 * compare them with plain equality.
 */
#include "launcher/install_rules.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "support/handoff/paths.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/handoff/queue.hpp"
#include "support/handoff/selection_file.hpp"
#include "client/vantrosa/url.hpp"
#include "support/textfmt/whitespace.hpp"

namespace rootside {
namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, so a byte above 0x7f in a signed
  // char has to become unsigned first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::optional<int> portNumber(std::string_view digits) {
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars stops at the first character that is no digit, so `end` must have reached the end:
  // "80x" parses as 80 and is still refused. "70000" fits an int and fails the range; a number too
  // large for int fails through `error`.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

// The lines of a file, each without its line feed and one carriage return
// before it; a last line without a line feed counts.
std::vector<std::string_view> fileLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> tooLong(std::string_view what, std::string_view value, std::size_t limit) {
  if (value.size() <= limit) return std::nullopt;
  return fmt::format("its {} is {} bytes long, more than the {} bytes allowed", what, value.size(), limit);
}

}  // namespace

std::optional<std::string> queueNameProblem(std::string_view queue) {
  if (queue.empty()) return "its queue name would be empty";
  if (queue.size() > maxQueueNameBytes) {
    return fmt::format("its queue name is {} bytes long, more than the {} bytes CUPS takes", queue.size(),
                       maxQueueNameBytes);
  }
  if (queue.front() == '-') return "its queue name starts with \"-\", as an option does";
  for (const char c : queue) {
    // Where char is signed, the bytes of a UTF-8 letter such as "ü" are negative and would count
    // as below 0x20; as unsigned they pass.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return "its queue name holds a control character or a space";
    if (std::string_view("/\\?'\"#@").find(c) != std::string_view::npos) {
      return fmt::format("its queue name holds \"{}\", which CUPS does not take in a name", c);
    }
  }
  return std::nullopt;
}

errors::Result<ServerEntry> serverOfURL(std::string_view serverURL) {
  auto url = vantrosa::URL::parse(serverURL);
  if (!url) return errors::fail("its server URL is not a URL");
  if (url->scheme != "http" && url->scheme != "https") {
    return errors::fail("its server URL's scheme is not http or https");
  }
  ServerEntry server{.host = lowerCase(url->hostname()), .port = std::nullopt};
  if (server.host.empty() || server.host == "[]") return errors::fail("its server URL names no host");
  const std::string port = url->port();
  if (port.empty()) {
    server.port = url->scheme == "https" ? 443 : 80;
  } else if (server.port = portNumber(port); !server.port) {
    return errors::fail("its server URL's port is not a port number");
  }
  return server;
}

errors::Result<std::vector<ServerEntry>> parseAllowedServers(std::string_view text) {
  std::vector<ServerEntry> servers;
  int number = 0;
  for (const std::string_view rawLine : fileLines(text)) {
    // Counts skipped lines too, so the number in an error is the line's place in the file.
    ++number;
    const std::string_view line = textfmt::trimSpace(rawLine);
    if (line.empty() || line.front() == '#') continue;
    auto bad = [&] { return errors::fail(fmt::format("line {} is not a host or host:port: {}", number, line)); };
    ServerEntry entry;
    std::string_view host = line;
    // The bracketed form is taken first because an IPv6 address holds colons itself. A `close` of
    // 1 is "[]", with no address in it.
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos || close == 1) return bad();
      host = line.substr(0, close + 1);
      const std::string_view rest = line.substr(close + 1);
      if (!rest.empty()) {
        if (rest.front() != ':' || !(entry.port = portNumber(rest.substr(1)))) return bad();
      }
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      // Splits at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves
      // ":1" as the port. A URL fails in the same way, with "//" at the start of its port.
      host = line.substr(0, colon);
      if (!(entry.port = portNumber(line.substr(colon + 1)))) return bad();
    }
    const bool hostCharacters = std::ranges::all_of(host, [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || std::string_view(".-_[]:").find(c) != std::string_view::npos;
    });
    // all_of is true for an empty host, so ":9164" needs the separate check.
    if (host.empty() || !hostCharacters) return bad();
    entry.host = lowerCase(host);
    servers.push_back(std::move(entry));
  }
  return servers;
}

bool isAllowed(const std::vector<ServerEntry>& allowed, const ServerEntry& server) {
  if (allowed.empty()) return true;
  return std::ranges::any_of(allowed, [&](const ServerEntry& entry) {
    return entry.host == server.host && (!entry.port || entry.port == server.port);
  });
}

std::optional<std::string> printerProblem(const handoff::PrinterJSON& printer,
                                          const std::vector<ServerEntry>& allowed,
                                          const cupsqueues::Queue* existing, bool administratorsOwnRun) {
  if (auto problem = tooLong("description", printer.Description, maxDescriptionBytes)) return problem;
  if (auto problem = tooLong("server URL", printer.ServerURL, maxServerURLBytes)) return problem;
  if (auto problem = tooLong("authentication mode", printer.AuthMode, maxAuthModeBytes)) return problem;
  const std::string queue = handoff::queueName(printer.Name);
  if (auto problem = queueNameProblem(queue)) return problem;
  auto server = serverOfURL(printer.ServerURL);
  if (!server) return server.error().message();
  if (!isAllowed(allowed, *server)) {
    return fmt::format("its print server {} is not on the administrator's list of allowed servers", server->host);
  }
  // The same device URI means the queue already prints to this printer, so a repeat install passes
  // for an ordinary user. The administrator's flag lifts this check alone; the limits, name and
  // server rules above bind an administrator too.
  if (existing != nullptr && !administratorsOwnRun &&
      existing->deviceUri != handoff::cupsPrinterURI(printer.ServerURL, printer.Name)) {
    return fmt::format("the queue \"{}\" already exists and prints elsewhere; only an administrator may replace it",
                       existing->name);
  }
  return std::nullopt;
}

errors::Result<Plan> planInstall(const std::vector<std::string>& selection, const PrinterSource& printers,
                                 const std::vector<ServerEntry>& allowed,
                                 const std::vector<cupsqueues::Queue>& queues, bool administratorsOwnRun) {
  std::vector<std::pair<std::string_view, std::string>> chosen;  // line, printer name
  for (const std::string& line : selection) {
    std::string name = handoff::getPrinterName(line);
    if (!name.empty()) chosen.emplace_back(line, std::move(name));
  }
  // Counts lines, not distinct names, so one printer listed 201 times fails as well.
  if (chosen.size() > maxChosenPrinters) {
    return errors::fail(fmt::format("{} printers were chosen, more than the {} one install may take", chosen.size(),
                                    maxChosenPrinters));
  }

  // What became of each chosen name: its accepted record, or why not.
  using Verdict = std::variant<handoff::PrinterJSON, std::string>;
  std::unordered_map<std::string, Verdict> verdicts;
  // Starts each name as refused, so a name the source never hands over keeps this reason. For a
  // repeated name emplace changes nothing.
  for (const auto& [line, name] : chosen) verdicts.emplace(name, "the printers file holds no printer of that name");
  const errors::Status read = printers([&](handoff::PrinterJSON&& record) {
    const auto verdict = verdicts.find(record.Name);
    if (verdict == verdicts.end()) return;
    const cupsqueues::Queue* existing = cupsqueues::Find(queues, handoff::queueName(record.Name));
    if (auto problem = printerProblem(record, allowed, existing, administratorsOwnRun)) {
      // Overwrites what an earlier record of the name left, so a refused later record also cancels
      // an accepted one.
      verdict->second = std::move(*problem);
    } else {
      verdict->second = std::move(record);
    }
  });
  // Checked before the verdicts are used, because a read that fails midway may have judged only
  // some of the names.
  if (!read) return errors::fail(errors::wrap("the printers file cannot be read", read.error()));

  Plan plan;
  std::vector<handoff::PrinterJSON> accepted;
  for (const auto& [line, name] : chosen) {
    const Verdict& verdict = verdicts.at(name);
    if (const auto* reason = std::get_if<std::string>(&verdict)) {
      plan.refused.push_back({name, *reason});
      continue;
    }
    plan.selection.append(line).append("\n");
    // Copied, not moved: a printer chosen on two lines is needed once for each, which keeps the
    // records in step with the selection lines.
    accepted.push_back(std::get<handoff::PrinterJSON>(verdict));
  }
  plan.accepted = accepted.size();
  plan.printers = handoff::printersJSON(accepted);
  return plan;
}

}  // namespace rootside
