#include "launcher/server_address_forms.hpp"

#include "launcher/translation.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "launcher/fleet_rules.hpp"
#include "support/textfmt/textfmt.hpp"
#include "support/textfmt/whitespace.hpp"

namespace fleet {

namespace {

struct Parts {
  std::string host;
  std::string port;  // empty: the usual one
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::ranges::equal(text.substr(0, prefix.size()), prefix,
                            [](char a, char b) { return (a | 0x20) == b; });
}

// A host with ":port" or "_port" after it, an IPv6 address in brackets
// included; nothing when it is not that shape.
std::optional<Parts> splitHostAndPort(std::string_view text) {
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = text.substr(close + 1);
    if (after.empty()) return Parts{std::string(text), ""};
    if (after.front() != ':' && after.front() != '_') return std::nullopt;
    return Parts{std::string(text.substr(0, close + 1)), std::string(after.substr(1))};
  }
  const std::size_t colons = std::ranges::count(text, ':');
  if (colons > 1) return std::nullopt;  // an IPv6 address needs its brackets, or its port is ambiguous
  if (colons == 1) {
    const std::size_t colon = text.find(':');
    return Parts{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
  }
  return Parts{std::string(text), ""};  // the client's own host_port splits itself
}

errors::Error notAnAddress(std::string_view typed, errors::Error cause) {
  return errors::Error::wrap(
      fmt::format(fmt::runtime(_("{} is not a print server's address. Type its host name, with the port after a "
                                 "colon when it is not the usual one, for example printsrv.example or "
                                 "printsrv.example:9164.")),
                  textfmt::quote(typed)),
      std::move(cause));
}

}  // namespace

errors::Result<TypedAddress> readServerAddress(std::string_view typed) {
  const std::string_view text = textfmt::trimSpace(typed);
  if (text.empty()) return errors::fail(_("No address was given. Type the print server's host name, for example printsrv.example."));

  std::string_view authority = text;
  std::optional<bool> plainHttp;  // set when a URL names its scheme
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!startsWithNoCase(text, scheme)) continue;
    plainHttp = scheme == "http://";
    authority = text.substr(scheme.size());
    const std::size_t end = authority.find_first_of("/?#");
    if (end != std::string_view::npos) {
      if (authority.substr(end) != "/") {
        return errors::fail(notAnAddress(typed, errors::Error("only a host and its port go in the address")));
      }
      authority = authority.substr(0, end);
    }
    break;
  }

  std::optional<Parts> parts = splitHostAndPort(authority);
  if (!parts) return errors::fail(notAnAddress(typed, errors::Error("an IPv6 address goes in brackets: [::1]:9164")));
  // The client splits its host_port at the last underscore, so a URL's host
  // with one in it gets its scheme's usual port written out.
  if (plainHttp && parts->port.empty() && parts->host.find('_') != std::string::npos) {
    parts->port = *plainHttp ? "9163" : "9164";
  }
  const std::string hostPort = parts->port.empty() ? parts->host : parts->host + "_" + parts->port;
  if (const errors::Status checked = checkHostPort(hostPort); !checked) {
    return errors::fail(notAnAddress(typed, checked.error()));
  }
  return TypedAddress{hostPort, plainHttp.value_or(false)};
}

}  // namespace fleet
