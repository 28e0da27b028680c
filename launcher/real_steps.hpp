/*
 * Backs the Steps interface with real processes, files and windows. Two members carry state from
 * one call to the next: the folder that program names are joined to, and an optional background
 * process. Failures that a caller should report come back as an errors::Status or errors::Result,
 * so test these before reading a value.
 */
#pragma once

#include <optional>
#include <string>

#include "launcher/steps.hpp"
#include "support/process/process.hpp"

// The steps as they run on this machine: the programs in `programsFolder`,
// children started through support/process, dialogs through zenity or
// kdialog, the working folder under the user's state folder (root's under
// its log folder).
namespace launcher {

class RealSteps final : public Steps {
 public:
  // The folder is not checked here. An object made with "/nonexistent" still serves the steps that
  // start no program from it.
  explicit RealSteps(std::string programsFolder) : programs_(std::move(programsFolder)) {}

  bool runsAsRoot() override;
  bool mayAdministerCups() override;
  bool hasDisplay() override;
  bool hasQtPlatform() override;
  void forgetDisplay() override;
  std::string programsFolder() override { return programs_; }
  bool hasProgram(std::string_view name) override;
  bool onSearchPath(std::string_view program) override;
  errors::Result<std::string> enterWorkingFolder() override;
  std::ostream& out() override;
  std::ostream& err() override;
  void keepInLauncherLog(std::string_view text) override;
  bool errIsTerminal() override;

  int fetch(const std::vector<std::string>& options) override;
  FetchEnd fetchShowingProgress(const std::vector<std::string>& options, const std::string& text) override;
  std::string installerLog() override;
  bool installerImageMounted() override;
  bool namesFileHasContent() override;
  // The lines come back with their raw bytes, while printer-lines.txt in the current folder gets a
  // copy with control characters escaped. A failure names the file and is also written to
  // client-output.txt.
  errors::Result<std::vector<std::string>> listedLines() override;
  errors::Result<std::vector<vantrosa::PrinterJSON>> printerRecords() override;

  errors::Status removeStale(const std::string& path) override;
  errors::Status startPicker() override;
  std::optional<int> pickerEnded() override;
  void stopPicker() override;
  bool exists(const std::string& path) override;
  bool occupied(const std::string& path) override;
  void pause(std::chrono::milliseconds time) override;
  // Passes just a regular file of the user's own, with a single link and within the selection
  // file's size limit.
  errors::Status checkOwnAnswer(const std::string& path) override;
  errors::Result<std::string> readSelection() override;
  // Besides the hand-off file, leaves the same text in selection.txt in the current folder.
  errors::Status writeSelection(std::string_view text) override;

  int installDirectly(const StepSeen& onStep) override;
  RootRun installThroughPkexec(const StepSeen& onStep) override;
  RootRun installAsRoot(const std::vector<std::string>& replaceQueues, const StepSeen& onStep) override;
  errors::Result<std::vector<cupsqueues::Queue>> queues() override;
  errors::Status removeQueue(const std::string& queue) override;

  void showError(const std::string& text) override;
  void showOutcome(OutcomeKind kind, const std::string& heading, const std::string& text) override;
  std::unique_ptr<ProgressWindow> openProgress(const std::string& text) override;
  std::optional<std::string> offerTestPage(const std::string& text, const std::vector<std::string>& queues) override;
  errors::Status printTestPage(const std::string& queue) override;
  AddressAnswer askAddress(const std::string& offered, const std::string& question) override;
  std::optional<std::string> lastAddress() override;
  errors::Status rememberAddress(const std::string& address) override;

 private:
  // Joins without looking at the disk: "/opt/x" and "tool" give "/opt/x/tool". An empty folder
  // would give "/tool", at the root.
  std::string program(std::string_view name) const { return programs_ + "/" + std::string(name); }
  // The fetch run with the launcher's standard input and both output
  // streams on `output`.
  process::Command fetchCommand(const std::vector<std::string>& options, int output) const;
  RootRun runRootSide(process::Command command, bool errorsToClientOutput, const StepSeen& onStep);
  bool canShowWindows();

  std::string programs_;
  // Empty while no process is held.
  std::optional<process::Background> picker_;
};

}  // namespace launcher
