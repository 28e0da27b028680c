// Fuzzes the install run's reading of the printers file. The input is the
// file's content.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "support/handoff/fuzz_file.hpp"
#include "support/handoff/printer_json.hpp"
#include "support/handoff/printers_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);

  // Record by record, in pieces of any size, the file reads as the whole
  // text does.
  const auto whole = handoff::decodePrinters(content);
  const std::size_t pieceSize = 1 + size % 5;
  std::vector<handoff::PrinterJSON> visited;
  handoff::PrintersFileReader reader("pieces", [&](handoff::PrinterJSON&& printer) { visited.push_back(printer); });
  errors::Status read;
  for (std::size_t at = 0; read && at < size; at += pieceSize) read = reader.feed(content.substr(at, pieceSize));
  if (read) read = reader.finish();
  if (read.has_value() != whole.has_value() || (whole && visited != *whole)) std::abort();

  const auto printers = handoff::getAllPrinters(handoff::fuzzing::inputFile(content));
  if (!printers) return 0;
  // The records read back hold only valid UTF-8 (the reader turns other bytes
  // into U+FFFD), so writing them and reading them again changes nothing.
  const auto again = handoff::decodePrintersFile(handoff::printersJSON(*printers), "again");
  if (!again || *again != *printers) std::abort();
  return 0;
}
