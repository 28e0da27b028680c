// Holds the reply decoders to the reference decoder they replaced: the same
// bytes, read as a printers reply and as a server list by both, must give
// the same records, or the same error text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/vantrosa/printer_json.hpp"
#include "client/vantrosa/printer_json_reference.hpp"

namespace {

template <class T>
void requireSame(const errors::Result<T>& decoded, const errors::Result<T>& reference) {
  if (decoded.has_value() != reference.has_value()) std::abort();
  if (decoded.has_value() ? *decoded != *reference : decoded.error().message() != reference.error().message()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  requireSame(vantrosa::decodePrinters(json), vantrosa::reference::decodePrinters(json));
  requireSame(vantrosa::decodeServers(json), vantrosa::reference::decodeServers(json));
  return 0;
}
