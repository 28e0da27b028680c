#pragma once

#include <string>
#include <string_view>

#include "support/errors/error.hpp"

namespace vantrosa {

// A parsed absolute URL, as far as the print-server client needs one: the
// base URL of the print server ("https://H:9164") and every request URL.
struct URL {
  std::string scheme;       // lower case: "https"
  std::string hostAndPort;  // the authority without user info: "H:9164", "[::1]:9164"
  std::string text;         // the whole URL in text form: "https://H:9164"

  // Parses an absolute URL. A text that is not one (no scheme, no host, a
  // port that is not a number, a forbidden character) returns an error such
  // as `parse "https://H:x": Port number was not a decimal number between 0
  // and 65535`.
  static errors::Result<URL> parse(std::string_view text);

  // The host without the port: "H", "[::1]".
  std::string hostname() const;
  // The part after the last ":" of hostAndPort when it holds digits only
  // (possibly none), else empty: "9164" for "H:9164", "" for "H" and "[::1]".
  std::string port() const;

  bool operator==(const URL&) const = default;
};

}  // namespace vantrosa
