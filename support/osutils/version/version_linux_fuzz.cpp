// Fuzzes the reading of an os-release file.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/osutils/version/version_linux.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;

  const auto values = version::parseOSRelease(text);
  // One assignment at most per line, each named by a non-empty name that
  // holds no '=' and no line feed.
  if (values.size() > lines) std::abort();
  for (const auto& [name, value] : values) {
    if (name.empty() || name.find_first_of("=\n") != std::string::npos) std::abort();
    if (value.size() > text.size()) std::abort();
  }
  return 0;
}
