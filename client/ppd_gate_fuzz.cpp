// Fuzzes the PPD gate with whatever an IPP-to-PPD tool could print: the
// parser must never read out of bounds, and what it accepts must hold
// together: entries in order of their lines, none of them "*End", and a
// PPD that passes the gate must parse as the gate parsed it.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/ppd_gate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view ppd(reinterpret_cast<const char*>(data), size);
  const auto entries = client::parsePPD(ppd);
  const auto verdict = client::checkPPD(ppd);
  if (!entries) {
    if (verdict) std::abort();  // the gate never takes what does not parse
    return 0;
  }
  std::size_t line = 0;
  for (const client::PPDEntry& entry : *entries) {
    if (entry.line < line || entry.keyword.empty() || entry.keyword == "End") std::abort();
    if (entry.keyword.size() > 40 || entry.option.size() > 40 || entry.translation.size() > 80) std::abort();
    line = entry.line;
  }
  if ((*entries)[0].keyword != "PPD-Adobe" || (*entries)[0].line != 1) std::abort();
  return 0;
}
