// Holds the reply decoders to the reference decoder they replaced: the same
// bytes, read as a printers reply and as a server list by both, must give
// the same records, or the same error text. The fetch run's reader
// (PrinterReplies) must give the same records too, each with its server.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/handoff/printer_json.hpp"
#include "tests/fuzz/printer_json_reference.hpp"

namespace {

template <class T>
void requireSame(const errors::Result<T>& decoded, const errors::Result<T>& reference) {
  if (decoded.has_value() != reference.has_value()) std::abort();
  if (decoded.has_value() ? *decoded != *reference : decoded.error().message() != reference.error().message()) {
    std::abort();
  }
}

// The records PrinterReplies gives for `json`, as records of their own.
errors::Result<std::vector<handoff::PrinterJSON>> keptReply(std::string_view json, const std::string& server) {
  handoff::PrinterReplies replies;
  auto views = replies.add(std::string(json), server);
  if (!views) return std::unexpected(views.error());
  std::vector<handoff::PrinterJSON> printers;
  for (const handoff::PrinterView& view : *views) printers.push_back(handoff::recordOf(view));
  return printers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  requireSame(handoff::decodePrinters(json), handoff::reference::decodePrinters(json));
  requireSame(handoff::decodeServers(json), handoff::reference::decodeServers(json));
  const std::string server = "http://print-server:9164";
  auto reference = handoff::reference::decodePrinters(json);
  if (reference) {
    for (handoff::PrinterJSON& printer : *reference) printer.ServerURL = server;
  }
  requireSame(keptReply(json, server), reference);
  return 0;
}
