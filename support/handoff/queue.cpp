/*
 * Derives the queue name and both printer addresses by plain edits of bytes, without parsing the
 * URL. Each address builder trims slashes from a copy of the server URL, passes it through
 * toIPPScheme and appends the escaped name; apart from the empty URL that toolDeviceURI refuses,
 * whatever text is given goes through.
 */
#include "support/handoff/queue.hpp"

#include <utility>

#include <fmt/format.h>

namespace handoff {
namespace {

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

}  // namespace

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
    // A plain char may be negative, which would make the shift below index outside `hex`. As a
    // byte, 0xC3 gives hex[12] and hex[3], so "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (isPathSegmentSafe(byte)) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += hex[byte >> 4];
      escaped += hex[byte & 0x0F];
    }
  }
  return escaped;
}

std::string toIPPScheme(std::string url) {
  // The "s" of https is left standing, which makes ipps. The search is not tied to the start, so
  // "print-http.example" changes too.
  if (std::size_t at = url.find("http"); at != std::string::npos) url.replace(at, 4, "ipp");
  return url;
}

// The two addresses, side by side: they differ only in how much of the
// server URL's trailing "/" they drop, and in the queue's query.
std::string cupsPrinterURI(const std::string& serverURL, const std::string& name) {
  std::string base = serverURL;
  while (base.ends_with('/')) base.pop_back();
  return fmt::format("{}/printers/{}?auth=true", toIPPScheme(std::move(base)), escapePathSegment(name));
}

errors::Result<std::string> toolDeviceURI(const std::string& serverURL, const std::string& name) {
  // Tested before trimming, so "/" is accepted and gives "/printers/Lab".
  if (serverURL.empty()) return errors::fail("the printer has no server URL");
  std::string base = serverURL;
  if (base.ends_with('/')) base.pop_back();
  return fmt::format("{}/printers/{}", toIPPScheme(std::move(base)), escapePathSegment(name));
}

}  // namespace handoff
