/*
 * Turns a printer's name and server URL into its CUPS queue name and its IPP addresses, and works
 * back from a queue's address to tell whether an install run made it. The way back relies on the
 * way out: the name decoded from the address is escaped again and mapped to a queue name for
 * comparison. A change to the escaping, the mapping or the address layout therefore also changes
 * which existing queues are recognised.
 */
#include "support/handoff/queue.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace handoff {
namespace {

// Neither "/" nor "%" passes, so the name "a/b" stays one segment, "a%2Fb", and an escaped name
// decodes in just one way.
bool isPathSegmentSafe(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
    case '$': case '&': case '+': case ':': case '=': case '@':
      return true;
    default:
      return false;
  }
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
    // Both digits must be there: "%2" is refused because 0 + 2 >= 2, while "%20" goes on.
    if (i + 2 >= segment.size()) return std::nullopt;
    const int high = hexValue(segment[i + 1]);
    const int low = hexValue(segment[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Decoding accepts more than escaping writes: "%2f" and "%41" decode, but come back as "%2F" and
  // "A", and so are refused here.
  if (escapePathSegment(name) != segment) return std::nullopt;
  return name;
}

}  // namespace

bool sameQueueName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string queueNameKey(std::string_view name) {
  std::string key(name);
  std::ranges::transform(key, key.begin(), asciiLower);
  return key;
}

bool madeByThisProduct(std::string_view queue, std::string_view uri) {
  std::string_view rest;
  for (std::string_view scheme : {"ipp://", "ipps://"}) {
    if (uri.starts_with(scheme)) rest = uri.substr(scheme.size());
  }
  constexpr std::string_view printers = "/printers/";
  constexpr std::string_view query = "?auth=true";
  const std::size_t authorityEnd = rest.find('/');
  // With any other scheme rest is still empty, so no slash is found and the address is refused
  // here. A slash at 0 means that no host is given.
  if (authorityEnd == 0 || authorityEnd == std::string_view::npos || !rest.ends_with(query)) return false;
  const std::string_view path = rest.substr(0, rest.size() - query.size());
  // The last match counts, since the server URL's own path may hold "/printers/" too.
  const std::size_t printersAt = path.rfind(printers);
  if (printersAt == std::string_view::npos || printersAt < authorityEnd) return false;
  const std::optional<std::string> name = unescapedPrinterName(path.substr(printersAt + printers.size()));
  return name && !name->empty() && sameQueueName(queueName(*name), queue);
}

// Different names can share a queue name: "A B" and "A(B" both become "A_B".
std::string queueName(std::string_view name) {
  std::string queue(name);
  for (char& c : queue) {
    if (c == ' ' || c == '(' || c == ')') c = '_';
  }
  return queue;
}

std::string escapePathSegment(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(name.size());
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (isPathSegmentSafe(byte)) {
      escaped += c;
    } else {
      escaped += '%';
      // The byte 0xE9 gives "E" and then "9". Both indexes need the unsigned value, as a negative
      // char would point outside the table.
      escaped += hex[byte >> 4];
      escaped += hex[byte & 0x0F];
    }
  }
  return escaped;
}

std::string toIPPScheme(std::string url) {
  if (std::size_t at = url.find("http"); at != std::string::npos) url.replace(at, 4, "ipp");
  return url;
}

// The two addresses, side by side: they differ only in how much of the
// server URL's trailing "/" they drop, and in the queue's query.
std::string cupsPrinterURIPrefix(const std::string& serverURL) {
  std::string base = serverURL;
  while (base.ends_with('/')) base.pop_back();
  return toIPPScheme(std::move(base)) + "/printers/";
}

std::string cupsPrinterURI(const std::string& serverURL, const std::string& name) {
  return fmt::format("{}{}?auth=true", cupsPrinterURIPrefix(serverURL), escapePathSegment(name));
}

errors::Result<std::string> toolDeviceURI(const std::string& serverURL, const std::string& name) {
  if (serverURL.empty()) return errors::fail("the printer has no server URL");
  std::string base = serverURL;
  if (base.ends_with('/')) base.pop_back();
  return fmt::format("{}/printers/{}", toIPPScheme(std::move(base)), escapePathSegment(name));
}

}  // namespace handoff
