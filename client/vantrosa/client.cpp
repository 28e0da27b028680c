#include "client/vantrosa/client.hpp"

#include <fmt/format.h>

#include "client/vantrosa/platform.hpp"
#include "support/textfmt/textfmt.hpp"

namespace vantrosa {

std::string userAgent(std::string_view buildNumber) {
  return fmt::format("vantrosa-{}-client/{}", operatingSystemName(), buildNumber);
}

Client NewClient(std::string buildNumber, const URL& baseURL) {
  const bool https = baseURL.scheme.starts_with("https");
  return Client{
      .buildNumber = std::move(buildNumber),
      .baseURL = std::make_shared<const URL>(baseURL),
      .transport = std::make_shared<Transport>(/*http11Only=*/https),
      .timeout = requestTimeout,
  };
}

errors::Result<std::string> Client::Get(const std::string& url) const {
  auto reply = transport->get(url, userAgent(buildNumber), timeout);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200) {
    return errors::fail(fmt::format("{} responded with status code {}", url, reply->status));
  }
  return std::move(reply->body);
}

errors::Result<std::vector<std::string>> Client::GetServers() const {
  auto body = Get(baseURL->text + "/servers");
  if (!body) return std::unexpected(body.error());
  auto decoded = decodeServers(*body);
  if (!decoded) return std::unexpected(decoded.error());
  const std::string port = baseURL->port();
  if (port.empty()) return std::move(decoded->Servers);
  return configureWithKnownHostPort(decoded->Servers, port);
}

errors::Result<std::vector<PrinterJSON>> Client::GetPrinters(const std::string& serverURL) const {
  PrinterReplies replies;
  auto views = GetPrinters(serverURL, replies);
  if (!views) return std::unexpected(views.error());
  std::vector<PrinterJSON> printers;
  printers.reserve(views->size());
  for (const PrinterView& view : *views) printers.push_back(handoff::recordOf(view));
  return printers;
}

errors::Result<std::span<const PrinterView>> Client::GetPrinters(const std::string& serverURL,
                                                                  PrinterReplies& replies) const {
  auto body = Get(serverURL + "/printers");
  if (!body) return std::unexpected(body.error());
  return replies.add(*body, serverURL);
}

std::vector<std::string> configureWithKnownHostPort(const std::vector<std::string>& servers,
                                                    std::string_view port) {
  static constexpr std::string_view oldPort = ":9164";
  const std::string newPort = fmt::format(":{}", port);
  std::vector<std::string> rewritten;
  rewritten.reserve(servers.size());
  for (const std::string& server : servers) rewritten.push_back(textfmt::replaceAll(server, oldPort, newPort));
  return rewritten;
}

}  // namespace vantrosa
