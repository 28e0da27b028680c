#include "rootside/install_rules.hpp"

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
#include "support/textfmt/textfmt.hpp"
#include "support/textfmt/utf8.hpp"
#include "support/textfmt/whitespace.hpp"

namespace rootside {
namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::optional<int> portNumber(std::string_view digits) {
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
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
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> tooLong(std::string_view what, std::string_view value, std::size_t limit) {
  if (value.size() <= limit) return std::nullopt;
  return fmt::format("its {} is {} bytes long, more than the {} bytes allowed", what, value.size(), limit);
}

// The characters of a server URL's path that CUPS and libcurl read alike:
// the unreserved ones and "/". No "%", so that nothing is decoded into
// something else, no "?" or "#", and no "@", where CUPS would end user
// information.
bool isPathCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~/").find(c) != std::string_view::npos;
}

bool isHostNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._").find(c) != std::string_view::npos;
}

bool isIPv6Character(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

// "host" or "host:port", where the host is a name or IPv4 address of letters,
// digits, "-", "." and "_", or an IPv6 address in brackets without a zone;
// the host in lower case. Nothing else: whatever another URL parser could
// read as a different host is not a host here.
std::optional<ServerEntry> parseHostAndPort(std::string_view text) {
  std::string_view host = text;
  std::string_view port;
  bool hasPort = false;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = text.substr(0, close + 1);
    if (!std::ranges::all_of(host.substr(1, close - 1), isIPv6Character)) return std::nullopt;
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      hasPort = true;
    }
  } else {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty() || !std::ranges::all_of(host, isHostNameCharacter)) return std::nullopt;
  }
  ServerEntry entry{.host = lowerCase(host), .port = std::nullopt};
  if (hasPort && !(entry.port = portNumber(port))) return std::nullopt;
  return entry;
}

bool mayReplace(const cupsqueues::Queue& existing, std::string_view deviceUri, const Replacing& replacing) {
  if (existing.deviceUri == deviceUri) return true;
  if (!replacing.ownQueues) return false;
  return handoff::madeByThisProduct(existing.name, existing.deviceUri) ||
         std::ranges::any_of(replacing.named, [&](const std::string& name) {
           return handoff::sameQueueName(name, existing.name);
         });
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
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return "its queue name holds a control character or a space";
    if (std::string_view("/\\?'\"#@").find(c) != std::string_view::npos) {
      return fmt::format("its queue name holds \"{}\", which CUPS does not take in a name", c);
    }
  }
  return std::nullopt;
}

errors::Result<ServerEntry> serverOfURL(std::string_view serverURL) {
  std::string_view rest = serverURL;
  if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else {
    return errors::fail("its server URL does not start with http:// or https://");
  }
  const std::size_t pathStart = rest.find('/');
  const std::string_view authority = rest.substr(0, pathStart);
  const std::string_view path = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  if (authority.find('@') != std::string_view::npos) {
    return errors::fail("its server URL holds a user name or password, which a print server's address does not");
  }
  if (const auto bad = std::ranges::find_if_not(path, isPathCharacter); bad != path.end()) {
    return errors::fail(fmt::format("its server URL's path holds {}, which a print server's address does not",
                                    textfmt::quote(std::string_view(bad, 1))));
  }
  auto server = parseHostAndPort(authority);
  if (!server) return errors::fail("its server URL names no host and port that a print server can have");
  // The device URI and the tool's address take the server's scheme over as
  // ipp or ipps, and CUPS connects to IPP's own port when the address names
  // none: the port that counts is that one, not the web's 80 or 443.
  if (!server->port) server->port = handoff::ippPort;
  return *server;
}

errors::Result<std::vector<ServerEntry>> parseAllowedServers(std::string_view text) {
  std::vector<ServerEntry> servers;
  int number = 0;
  for (const std::string_view rawLine : fileLines(text)) {
    ++number;
    const std::string_view line = textfmt::trimSpace(rawLine);
    if (line.empty() || line.front() == '#') continue;
    auto entry = parseHostAndPort(line);
    if (!entry) return errors::fail(fmt::format("line {} is not a host or host:port: {}", number, line));
    servers.push_back(std::move(*entry));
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
                                          const cupsqueues::Queue* existing, const Replacing& replacing) {
  if (auto problem = tooLong("description", printer.Description, maxDescriptionBytes)) return problem;
  if (auto problem = tooLong("server URL", printer.ServerURL, maxServerURLBytes)) return problem;
  if (auto problem = tooLong("authentication mode", printer.AuthMode, maxAuthModeBytes)) return problem;
  for (const auto& [what, text] : {std::pair{"name", &printer.Name}, {"description", &printer.Description}}) {
    const std::string_view value = *text;
    if (const std::size_t at = textfmt::findControlCharacter(value); at != std::string_view::npos) {
      return fmt::format("its {} holds a control character or line break ({}), which would start a line of its "
                         "own in the scheduler's configuration",
                         what, textfmt::escapeControlCharacters(value.substr(at, textfmt::utf8SequenceLength(value.substr(at)))));
    }
  }
  const std::string queue = handoff::queueName(printer.Name);
  if (auto problem = queueNameProblem(queue)) return problem;
  auto server = serverOfURL(printer.ServerURL);
  if (!server) return server.error().message();
  if (!isAllowed(allowed, *server)) {
    return fmt::format("its print server {} is not on the administrator's list of allowed servers", server->host);
  }
  if (existing != nullptr && !mayReplace(*existing, handoff::cupsPrinterURI(printer.ServerURL, printer.Name), replacing)) {
    if (!replacing.ownQueues) {
      return fmt::format("the queue \"{}\" already exists and prints elsewhere; only an administrator may replace it",
                         existing->name);
    }
    return fmt::format("the queue \"{}\" already exists and was not made by this program; an administrator may hand "
                       "it over with --replace {}",
                       existing->name, existing->name);
  }
  return std::nullopt;
}

errors::Result<Plan> planInstall(const std::vector<std::string>& selection, const PrinterSource& printers,
                                 const std::vector<ServerEntry>& allowed,
                                 const std::vector<cupsqueues::Queue>& queues, const Replacing& replacing) {
  std::vector<std::pair<std::string_view, std::string>> chosen;  // line, printer name
  for (const std::string& line : selection) {
    std::string name = handoff::getPrinterName(line);
    if (!name.empty()) chosen.emplace_back(line, std::move(name));
  }
  if (chosen.size() > maxChosenPrinters) {
    return errors::fail(fmt::format("{} printers were chosen, more than the {} one install may take", chosen.size(),
                                    maxChosenPrinters));
  }

  // What became of each chosen name: its accepted record, or why not.
  using Verdict = std::variant<handoff::PrinterJSON, std::string>;
  std::unordered_map<std::string, Verdict> verdicts;
  for (const auto& [line, name] : chosen) verdicts.emplace(name, "the printers file holds no printer of that name");
  const errors::Status read = printers([&](handoff::PrinterJSON&& record) {
    const auto verdict = verdicts.find(record.Name);
    if (verdict == verdicts.end()) return;
    const cupsqueues::Queue* existing = cupsqueues::Find(queues, handoff::queueName(record.Name));
    if (auto problem = printerProblem(record, allowed, existing, replacing)) {
      verdict->second = std::move(*problem);
    } else {
      verdict->second = std::move(record);
    }
  });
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
    accepted.push_back(std::get<handoff::PrinterJSON>(verdict));
  }
  plan.accepted = accepted.size();
  plan.printers = handoff::printersJSON(accepted);
  return plan;
}

}  // namespace rootside
