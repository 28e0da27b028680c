#pragma once

#include <memory>
#include <string>
#include <vector>

#include "launcher/steps.hpp"
#include "support/fileio/fileio.hpp"
#include "support/process/process.hpp"

namespace launcher {

// zenity's progress window, fed through its standard input: each show() is a
// text line and a percentage. It closes when it goes, and tells when the
// user has closed it or pressed its Cancel.
class ZenityProgress final : public ProgressWindow {
 public:
  // The window saying `text` (dialogs::progressDialog), pulsing or not;
  // nothing when it cannot be started.
  static std::unique_ptr<ZenityProgress> open(const std::string& text, bool pulsing);
  ZenityProgress(process::Background zenity, fileio::UniqueFd input)
      : zenity_(std::move(zenity)), input_(std::move(input)) {}

  void show(const std::string& text, int percent) override;
  bool closedByTheUser();

 private:
  void send(const std::string& line);

  process::Background zenity_;  // stopped after its input has closed
  fileio::UniqueFd input_;
};

}  // namespace launcher
