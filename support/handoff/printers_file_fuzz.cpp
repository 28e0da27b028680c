// Fuzzes the install run's reading of the printers file. The input is the
// file's content.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/handoff/fuzz_file.hpp"
#include "support/handoff/printers_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);

  const auto printers = handoff::getAllPrinters(handoff::fuzzing::inputFile(content));
  if (!printers) return 0;
  // The records read back hold only valid UTF-8 (the reader turns other bytes
  // into U+FFFD), so writing them and reading them again changes nothing.
  const auto again = handoff::decodePrintersFile(handoff::printersJSON(*printers), "again");
  if (!again || *again != *printers) std::abort();
  return 0;
}
