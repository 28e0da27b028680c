#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// What one install run may cost, whatever the printers answer: one approval
// of a user's choice must not hold the scheduler and root's run for hours or
// fill the scheduler with hundreds of MiB of PPDs. Each printer has its own
// limits (the tool's time limit, the PPD size cap); the run as a whole has
// these, and a run that has spent one installs no further printer.
namespace client {

// Some tens of KiB a printer for as many printers as one approval takes, with
// room to spare.
inline constexpr std::size_t maxRunPPDBytes = std::size_t{32} << 20;
// Some seconds a printer for as many printers as one approval takes.
inline constexpr std::chrono::minutes maxRunTime{15};

class InstallBudget {
 public:
  using Clock = std::chrono::steady_clock;

  InstallBudget(Clock::time_point start, std::chrono::nanoseconds time, std::size_t ppdBytes)
      : deadline_(start + time), time_(time), ppdBytesLeft_(ppdBytes), ppdBytes_(ppdBytes) {}

  // The limit of the next tool run: `perPrinter`, or the run's time left
  // when that is less.
  [[nodiscard]] std::chrono::nanoseconds toolTimeLimit(std::chrono::nanoseconds perPrinter, Clock::time_point now) const;

  // The most PPD bytes the next printer may take: `perPrinter`, or what is
  // left of the run's budget when that is less.
  [[nodiscard]] std::size_t ppdBytesLimit(std::size_t perPrinter) const;

  // Counts a PPD of `bytes` against the run's budget.
  void spendPPDBytes(std::size_t bytes);

  // Why the run may not start another printer, or nothing while it may.
  [[nodiscard]] std::optional<std::string> spent(Clock::time_point now) const;

 private:
  Clock::time_point deadline_;
  std::chrono::nanoseconds time_;
  std::size_t ppdBytesLeft_;
  std::size_t ppdBytes_;
};

}  // namespace client
