// Fuzzes the install run's reading of the printers file. The input is the
// file's content.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/install.hpp"
#include "fuzz_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);

  const auto printers = client::getAllPrinters(client::fuzzing::inputFile(content));
  if (!printers) return 0;
  if (client::getPrintersMap(*printers).size() > printers->size()) std::abort();
  return 0;
}
