// Fuzzes the decoding of a server's printers reply (also the printers file's
// format). The input is the reply's body.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/handoff/json_text.hpp"
#include "support/handoff/printer_json.hpp"

namespace {

bool isUTF8(const std::string& text) { return handoff::replaceInvalidUTF8(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto printers = handoff::decodePrinters({reinterpret_cast<const char*>(data), size});
  if (!printers) {
    if (!printers.error().message().starts_with("json: ")) std::abort();
    return 0;
  }
  // Whatever the bytes, the decoded texts are UTF-8.
  for (const handoff::PrinterJSON& printer : *printers) {
    if (!isUTF8(printer.Name) || !isUTF8(printer.Description) || !isUTF8(printer.AuthMode) ||
        !isUTF8(printer.ServerURL)) {
      std::abort();
    }
  }
  return 0;
}
