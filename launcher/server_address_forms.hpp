#pragma once

#include <string>
#include <string_view>

#include "support/errors/error.hpp"

// The print server's address as people type or paste it, for the address
// prompt and the command line alike: one rule, so that what the window
// takes the command line takes too.
namespace fleet {

struct TypedAddress {
  std::string hostPort;   // the client's form: "printsrv.example_9164", or the host alone for the usual port
  bool plainHttp = false;  // an http:// URL was given: the client talks plain HTTP
  bool operator==(const TypedAddress&) const = default;
};

// Reads `typed` as one of: host; host:port; host_port (the client's own
// form); [IPv6] or [IPv6]:port; an http:// or https:// URL with at most a
// "/" after its host and port (a URL without a port means the print
// service's usual one, as a host alone does). White space around it is
// ignored. Anything else, or a host and port the client would not reach as
// written, fails with one plain sentence that says what to type; the
// technical reason is kept as the error's cause.
errors::Result<TypedAddress> readServerAddress(std::string_view typed);

}  // namespace fleet
