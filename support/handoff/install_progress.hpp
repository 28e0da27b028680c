#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/errors/error.hpp"

// How the install run tells whoever started it about each chosen printer as
// it goes: a line when it starts on a printer and a line when that printer's
// queue is made or has failed. The install run writes the lines to a socket
// it was handed (its number in installProgressVariable); the root side reads
// them from the install run it starts and passes them on, checked, on its
// standard output; the launcher reads them to show the steps. Every text in
// a line has its control characters escaped, so a printer's name can
// neither forge a line nor carry one.
namespace handoff {

// The environment variable that names the install run's progress socket.
inline constexpr const char* installProgressVariable = "VANTROSA_INSTALL_PROGRESS_FD";

struct InstallStep {
  enum class Kind { Starting, Installed, Failed };
  Kind kind = Kind::Starting;
  std::size_t number = 0;  // the printer's place among those the run tries, from 1
  std::size_t total = 0;
  std::string printer;  // the printer's name
  std::string detail;   // Installed: the queue's name; Failed: why; Starting: nothing

  bool operator==(const InstallStep&) const = default;
};

// The step as one line, ending in "\n":
// "starting|installed|failed TAB number TAB total TAB printer TAB detail".
std::string installStepLine(const InstallStep& step);

// A line (without its "\n") as installStepLine writes it: nothing for any
// other line, a number out of order, or a text with a control character.
std::optional<InstallStep> readInstallStepLine(std::string_view line);

// The longest line a reader takes; a longer one is dropped as a whole.
inline constexpr std::size_t maxInstallStepLine = 8192;

// Cuts a stream into lines as its bytes arrive and hands each on.
class LineSplitter {
 public:
  explicit LineSplitter(std::function<void(std::string_view line)> onLine) : onLine_(std::move(onLine)) {}
  void feed(std::string_view bytes);

 private:
  std::function<void(std::string_view)> onLine_;
  std::string pending_;
  bool overlong_ = false;
};

// Reads the steps from `fd` until its end, handing on each well-formed one;
// other lines are skipped. Fails only when the descriptor cannot be read.
errors::Status readInstallSteps(int fd, const std::function<void(const InstallStep&)>& onStep);

}  // namespace handoff
