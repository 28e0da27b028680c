#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/steps.hpp"

// What the launcher shows of an install run as it goes, and of its outcome.
namespace launcher {

// "Asking printsrv.example:9164 for its printers…", or the print service
// when the address is not known: what the fetch run's progress says.
std::string askingText(const std::optional<std::string>& address);

// "Installing Front Desk (2 of 5)": the step a printer's start shows.
std::string installingText(const handoff::InstallStep& step);

// A printer the run made a queue for, or one it did not with why.
struct Made {
  std::string printer;
  std::string queue;
};
struct NotMade {
  std::string printer;
  std::string reason;
};

// The outcome as the last window says it: the queues made, each failed
// printer on a line with why, and, when there are queues, the offer of a
// test page.
std::string outcomeText(const std::vector<Made>& made, const std::vector<NotMade>& notMade);

// Follows an install run's steps: each start in the progress window (or on
// standard error when a person reads it and there is no window), each queue
// made on standard output when asked, and each failure's reason kept.
class InstallWatch {
 public:
  InstallWatch(Steps& steps, std::unique_ptr<ProgressWindow> window, bool sayEachQueue)
      : steps_(steps), window_(std::move(window)), sayEachQueue_(sayEachQueue) {}

  StepSeen observer() {
    return [this](const handoff::InstallStep& step) { seen(step); };
  }
  // Closes the progress window.
  void finish() { window_.reset(); }
  // Why the run said the printer failed; nothing when it did not say.
  std::optional<std::string> reason(const std::string& printer) const;

 private:
  void seen(const handoff::InstallStep& step);

  Steps& steps_;
  std::unique_ptr<ProgressWindow> window_;
  bool sayEachQueue_;
  std::map<std::string, std::string> reasons_;
};

}  // namespace launcher
