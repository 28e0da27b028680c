// Fuzzes the reading of the print server's address from the disk-image
// listing: the bracketed host_port, its split, and the base URL made of it.
// The input is the listing as the listing command printed it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/commandline/host_port.hpp"
#include "client/server_address.hpp"
#include "client/vantrosa/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view listing(reinterpret_cast<const char*>(data), size);

  const auto bracketed = client::bracketedHostPort(listing);
  if (!bracketed) return 0;
  // The text after the last "[" holds no other "[".
  if (bracketed->find('[') != std::string::npos || bracketed->size() + 2 > listing.size()) std::abort();

  const commandline::HostPort hostPort = commandline::splitImageHostPort(*bracketed);
  const std::string joined = hostPort.port.empty() ? hostPort.host : hostPort.host + "_" + hostPort.port;
  if (joined != *bracketed) std::abort();

  for (const bool useSSL : {true, false}) {
    const std::string baseURL = client::buildServerBaseURL(hostPort.host, hostPort.port, useSSL);
    if (baseURL.empty() != hostPort.host.empty()) std::abort();
    if (!baseURL.empty()) (void)vantrosa::URL::parse(baseURL);  // any outcome will do; a crash will not
  }
  return 0;
}
