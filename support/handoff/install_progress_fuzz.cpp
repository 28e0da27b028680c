// Fuzzes the reading of the install run's progress, which root passes on and
// the launcher reads: the input is the stream as it arrives, cut into chunks
// at its first bytes' choosing. Every step read writes a line that reads
// back as the same step, and no text of it holds a control character.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/handoff/install_progress.hpp"
#include "support/textfmt/textfmt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  const std::size_t chunk = stream.empty() ? 1 : static_cast<unsigned char>(stream.front()) % 64 + 1;
  handoff::LineSplitter splitter([](std::string_view line) {
    if (line.size() > handoff::maxInstallStepLine || line.find('\n') != std::string_view::npos) std::abort();
    const std::optional<handoff::InstallStep> step = handoff::readInstallStepLine(line);
    if (!step) return;
    for (const std::string& text : {step->printer, step->detail}) {
      if (textfmt::findControlCharacter(text) != std::string_view::npos) std::abort();
    }
    const std::string again = handoff::installStepLine(*step);
    if (again != std::string(line) + "\n") std::abort();
    if (handoff::readInstallStepLine(std::string_view(again).substr(0, again.size() - 1)) != step) std::abort();
  });
  while (!stream.empty()) {
    const std::string_view piece = stream.substr(0, chunk);
    splitter.feed(piece);
    stream.remove_prefix(piece.size());
  }
  return 0;
}
