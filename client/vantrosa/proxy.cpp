/*
 * Decides which proxy one request goes through, or none. proxyForRequest picks a setting by
 * scheme, brings the host into one form (trimmed, lower case, no brackets) and passes it to
 * bypassesProxy, which walks the comma-separated exceptions and tries each with entryExempts. The
 * helpers compare text and bytes as they stand, so they rely on that form having been made first.
 * Names are not resolved: address rules apply only to a host written as an address.
 */
#include "client/vantrosa/proxy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "support/textfmt/whitespace.hpp"

namespace vantrosa {
namespace {

// An IPv4 address is kept in its IPv4-mapped IPv6 form, so one comparison
// serves both families (as ::ffff:127.0.0.1 is loopback too).
using IPAddress = std::array<std::uint8_t, 16>;

// inet_pton takes only four-part dotted IPv4 and no brackets, so "127.1" or "[::1]" gives nullopt
// and would be treated as a name.
std::optional<IPAddress> parseIP(const std::string& text) {
  IPAddress address{};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    address[10] = 0xFF;
    address[11] = 0xFF;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&v4.s_addr), 4, address.begin() + 12);
    return address;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::copy_n(v6.s6_addr, 16, address.begin());
    return address;
  }
  return std::nullopt;
}

bool isIPv4Mapped(const IPAddress& address) {
  return std::all_of(address.begin(), address.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
         address[10] == 0xFF && address[11] == 0xFF;
}

bool isLoopback(const IPAddress& address) {
  if (isIPv4Mapped(address)) return address[12] == 127;
  static constexpr IPAddress ipv6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return address == ipv6Loopback;
}

struct CIDRBlock {
  IPAddress network;
  int prefixBits;  // over the 128-bit form

  bool contains(const IPAddress& address) const {
    for (int bit = 0; bit < prefixBits; ++bit) {
      const int mask = 0x80 >> (bit % 8);
      if ((network[bit / 8] & mask) != (address[bit / 8] & mask)) return false;
    }
    return true;
  }
};

std::optional<CIDRBlock> parseCIDR(const std::string& text) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const auto network = parseIP(text.substr(0, slash));
  if (!network) return std::nullopt;
  const std::string bitsText = text.substr(slash + 1);
  int bits = -1;
  const auto [end, error] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
  const bool ipv4 = text.find(':') == std::string::npos;
  const int maximum = ipv4 ? 32 : 128;
  // from_chars stops at the first character that does not fit, so "8x" is caught by the end check,
  // and it accepts a minus sign, so "-1" is caught by the range check.
  if (error != std::errc() || end != bitsText.data() + bitsText.size() || bitsText.empty() ||
      bits < 0 || bits > maximum) {
    return std::nullopt;
  }
  return CIDRBlock{*network, ipv4 ? bits + 96 : bits};
}

std::string trimmedLowerCase(std::string_view text) {
  std::string result(textfmt::trimSpace(text));
  // tolower is undefined for negative values, hence the unsigned char.
  std::ranges::transform(result, result.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// "host:port" or "[v6]:port" split like a network address; nullopt when the
// text is not one (no port, or a bare IPv6 address).
std::optional<std::pair<std::string, std::string>> splitHostPort(const std::string& text) {
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string::npos) return std::nullopt;
    return std::pair{text.substr(1, close - 1), text.substr(close + 2)};
  }
  const auto colon = text.rfind(':');
  // Both searches meet only when there is exactly one colon. "example.com:" gives an empty port,
  // which entryExempts takes as any port.
  if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
  return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

// Whether one NO_PROXY entry (already trimmed and lower-cased) exempts the
// host (lower case, no brackets) at the port.
bool entryExempts(const std::string& entry, const std::string& host,
                  const std::optional<IPAddress>& hostIP, const std::string& port) {
  if (const auto block = parseCIDR(entry)) return hostIP && block->contains(*hostIP);

  std::string entryHost = entry;
  std::string entryPort;
  if (const auto split = splitHostPort(entry)) {
    // An entry such as ":8080" names no host. Its suffix would become "." and match a host written
    // with a final dot.
    if (split->first.empty()) return false;
    entryHost = split->first;
    entryPort = split->second;
  }
  const bool portMatches = entryPort.empty() || entryPort == port;
  if (const auto entryIP = parseIP(entryHost)) return hostIP && *entryIP == *hostIP && portMatches;

  // Only the star goes: "*.example.com" becomes ".example.com" and then follows the leading-dot
  // rule.
  if (entryHost.starts_with("*.")) entryHost.erase(0, 1);
  const bool alsoExactHost = !entryHost.starts_with('.');
  // The dot keeps matches on label borders: "example.com" gives ".example.com", which ends
  // "print.example.com" but not "notexample.com".
  const std::string suffix = alsoExactHost ? "." + entryHost : entryHost;
  const bool hostMatches = host.ends_with(suffix) || (alsoExactHost && host == entryHost);
  return hostMatches && portMatches;
}

bool bypassesProxy(std::string_view noProxy, const std::string& host, const std::string& port) {
  const auto hostIP = parseIP(host);
  if (host == "localhost" || (hostIP && isLoopback(*hostIP))) return true;
  std::string_view rest = noProxy;
  while (true) {
    const auto comma = rest.find(',');
    const std::string entry = trimmedLowerCase(rest.substr(0, comma));
    if (entry == "*") return true;
    if (!entry.empty() && entryExempts(entry, host, hostIP, port)) return true;
    // Checked after the entry is tried, so the last one, which has no comma behind it, still
    // counts. An empty list is one empty entry.
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

std::string firstSet(const char* upperCase, const char* lowerCase) {
  for (const char* name : {upperCase, lowerCase}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

ProxyEnvironment proxyEnvironmentFromProcess() {
  return ProxyEnvironment{
      .httpProxy = firstSet("HTTP_PROXY", "http_proxy"),
      .httpsProxy = firstSet("HTTPS_PROXY", "https_proxy"),
      .noProxy = firstSet("NO_PROXY", "no_proxy"),
  };
}

std::string proxyForRequest(const ProxyEnvironment& environment, std::string_view scheme,
                            std::string_view host, std::string_view port) {
  std::string proxy;
  std::string defaultPort;
  if (scheme == "https") {
    proxy = environment.httpsProxy;
    defaultPort = "443";
  } else if (scheme == "http") {
    proxy = environment.httpProxy;
    defaultPort = "80";
  }
  if (proxy.empty()) return {};

  std::string bareHost = trimmedLowerCase(host);
  if (bareHost.starts_with('[') && bareHost.ends_with(']')) {
    bareHost = bareHost.substr(1, bareHost.size() - 2);
  }
  // The default port is filled in so that an entry "example.com:443" also matches an https request
  // that names no port.
  if (bypassesProxy(environment.noProxy, bareHost, port.empty() ? defaultPort : std::string(port))) {
    return {};
  }
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace vantrosa
