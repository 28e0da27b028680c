#pragma once

#include <string>
#include <string_view>

namespace vantrosa {

// The proxy settings of the environment. For each, the upper-case variable
// wins when it is set and not empty, else the lower-case one counts.
struct ProxyEnvironment {
  std::string httpProxy;   // HTTP_PROXY, http_proxy: for http:// requests
  std::string httpsProxy;  // HTTPS_PROXY, https_proxy: for https:// requests
  std::string noProxy;     // NO_PROXY, no_proxy: comma-separated exceptions

  bool operator==(const ProxyEnvironment&) const = default;
};

// Reads the variables above from this process's environment.
ProxyEnvironment proxyEnvironmentFromProcess();

// The proxy URL for a request to scheme://host:port (host as in a URL, an
// IPv6 literal in brackets; port empty for the scheme's default), or empty
// for a direct connection. A proxy without a scheme is taken as http://.
// Never a proxy for localhost or a loopback address (127.0.0.0/8, ::1),
// whatever the variables say. NO_PROXY entries: "*" (everything), an IP
// address or CIDR block, a domain ("example.com" matches it and its
// subdomains, ".example.com" and "*.example.com" only subdomains), each
// optionally with ":port"; case and surrounding blanks do not matter.
std::string proxyForRequest(const ProxyEnvironment& environment, std::string_view scheme,
                            std::string_view host, std::string_view port);

}  // namespace vantrosa
