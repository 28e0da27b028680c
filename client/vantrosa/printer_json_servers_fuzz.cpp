// Fuzzes the decoding of the server-list reply and the port rewrite applied
// to its entries. The input is the reply's body.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/vantrosa/client.hpp"
#include "client/vantrosa/printer_json.hpp"
#include "support/handoff/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto servers = vantrosa::decodeServers({reinterpret_cast<const char*>(data), size});
  if (!servers) {
    if (!servers.error().message().starts_with("json: ")) std::abort();
    return 0;
  }
  for (const std::string& server : servers->Servers) {
    if (handoff::replaceInvalidUTF8(server) != server) std::abort();
  }
  // The rewrite keeps the list's length and order.
  const auto rewritten = vantrosa::configureWithKnownHostPort(servers->Servers, "443");
  if (rewritten.size() != servers->Servers.size()) std::abort();
  return 0;
}
