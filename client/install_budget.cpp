#include "client/install_budget.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace client {

std::chrono::nanoseconds InstallBudget::toolTimeLimit(std::chrono::nanoseconds perPrinter,
                                                      Clock::time_point now) const {
  return std::clamp<std::chrono::nanoseconds>(deadline_ - now, std::chrono::nanoseconds::zero(), perPrinter);
}

std::size_t InstallBudget::ppdBytesLimit(std::size_t perPrinter) const { return std::min(perPrinter, ppdBytesLeft_); }

void InstallBudget::spendPPDBytes(std::size_t bytes) { ppdBytesLeft_ -= std::min(bytes, ppdBytesLeft_); }

std::optional<std::string> InstallBudget::spent(Clock::time_point now) const {
  if (now >= deadline_) {
    return fmt::format("the install run has taken its {} seconds",
                       std::chrono::duration_cast<std::chrono::seconds>(time_).count());
  }
  if (ppdBytesLeft_ == 0) return fmt::format("the printers' PPDs have taken the run's {} bytes", ppdBytes_);
  return std::nullopt;
}

}  // namespace client
