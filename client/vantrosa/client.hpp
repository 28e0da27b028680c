#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/vantrosa/printer_json.hpp"
#include "client/vantrosa/transport.hpp"
#include "client/vantrosa/url.hpp"
#include "support/errors/error.hpp"

// The client's side of the print server's HTTP API: which print servers
// exist, and which printers each of them offers.
namespace vantrosa {

// The overall time limit of one request made by NewClient's Client.
inline constexpr std::chrono::milliseconds requestTimeout{15'000};

// A small value, copied freely: every copy shares the base URL and the
// transport (and so its open connections). One request at a time.
struct Client {
  std::string buildNumber;             // in the User-Agent
  std::shared_ptr<const URL> baseURL;  // where the server list is asked
  std::shared_ptr<Transport> transport;
  // Bounds each request as a whole, redirects and body included.
  std::chrono::milliseconds timeout = requestTimeout;

  // GETs `url` with the client's User-Agent and returns the body of a 200
  // reply. Any other final status fails with "URL responded with status code
  // N"; a URL that cannot be used, no connection, a TLS failure, the timeout
  // or too many redirects fail with the transport's error.
  errors::Result<std::string> Get(const std::string& url) const;

  // The server list at the base URL ("/servers"), every ":9164" pointed at
  // the base URL's port (see configureWithKnownHostPort).
  errors::Result<std::vector<std::string>> GetServers() const;

  // The printers of one server (serverURL + "/printers", joined as text), in
  // reply order, each with ServerURL set to `serverURL`.
  errors::Result<std::vector<PrinterJSON>> GetPrinters(const std::string& serverURL) const;

  // The same printers, kept in `replies` (see PrinterReplies): the fetch
  // run's way, with no string of its own per field.
  errors::Result<std::span<const PrinterView>> GetPrinters(const std::string& serverURL,
                                                            PrinterReplies& replies) const;
};

// The one Client of a run: the 15 second timeout; for an https base URL a
// transport that speaks HTTP/1.1 only, else the default one. The transport
// serves every request of the run, whatever the server URL's scheme.
Client NewClient(std::string buildNumber, const URL& baseURL);

// "vantrosa-OS-client/BUILD", OS being this system's name ("darwin", "linux").
std::string userAgent(std::string_view buildNumber);

// Every server URL with each ":9164" (left to right, no overlaps; also
// inside a longer port) replaced by ":" + port. Same length and order.
std::vector<std::string> configureWithKnownHostPort(const std::vector<std::string>& servers,
                                                    std::string_view port);

}  // namespace vantrosa
