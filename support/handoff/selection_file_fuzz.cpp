// Fuzzes the install run's reading of the selection file: its lines and the
// printer name taken from each. The input is the file's content.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/handoff/fuzz_file.hpp"
#include "support/handoff/selection_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);

  // The name is a piece of the line, never more.
  const std::string name = handoff::getPrinterName(content);
  if (content.find(name) == std::string_view::npos) std::abort();

  const auto names = handoff::getSelectedPrinters(handoff::fuzzing::inputFile(content));
  if (names) {
    for (const std::string& one : *names) {
      if (one.empty() || one.find('\n') != std::string::npos) std::abort();
    }
  }
  return 0;
}
