#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "client/vantrosa/printer_json.hpp"
#include "support/cupsqueues/cupsqueues.hpp"
#include "support/errors/error.hpp"
#include "support/handoff/install_progress.hpp"

// Everything the launcher's flows do to the machine, behind one interface:
// the session, the working folder, the fetch run, the picker, the install
// run (directly or through root), the scheduler's queues, removal, dialogs
// and the address prompt. RealSteps (real_steps.hpp) does it; the flow test
// has a fake. A child's status is given as a shell gives it: its exit code,
// or 128 and the signal that ended it, 127 when it could not start. An error
// of a step carries the whole message the launcher shows, or the technical
// words that the launcher turns into a plain sentence (the scheduler's).
namespace launcher {

// The title of every window and dialog of the launcher's.
inline constexpr const char* windowTitle = "Vantrosa Print Setup";

// The programs of the programs folder that the steps start.
inline constexpr std::string_view clientProgram = "print-setup-client";
inline constexpr std::string_view pickerProgram = "queue_picker";
inline constexpr std::string_view installAsRootProgram = "install-as-root";

// How the address prompt ended.
struct AddressAnswer {
  enum class Ending { Answered, Cancelled, Failed };
  Ending ending = Ending::Cancelled;
  std::string address;  // as typed, when Answered
  int status = 0;       // the dialog's exit status, when Failed
};

enum class OutcomeKind { Info, Error };

// Told of each printer as the install run starts on it and as it ends.
using StepSeen = std::function<void(const handoff::InstallStep&)>;

// A window that shows how far a long step has come; it closes when it goes.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void show(const std::string& text, int percent) = 0;
};

// How a fetch run shown in a progress window ended.
struct FetchEnd {
  int status = 0;
  bool cancelled = false;  // the user stopped it; its files are as they were
};

// What a run of install-as-root said.
struct RootRun {
  int status = 0;
  std::string firstLine;            // of its standard output: its log's path
  std::vector<std::string> errors;  // its standard error's non-empty lines
};

class Steps {
 public:
  virtual ~Steps() = default;

  // The session and the machine.
  virtual bool runsAsRoot() = 0;
  virtual bool mayAdministerCups() = 0;
  virtual bool hasDisplay() = 0;     // an X or Wayland display
  virtual bool hasQtPlatform() = 0;  // a Qt platform, for a picker without a display
  // From here on no child of ours, dialog or client, waits for a click.
  virtual void forgetDisplay() = 0;
  virtual std::string programsFolder() = 0;
  virtual bool hasProgram(std::string_view name) = 0;  // in the programs folder
  virtual bool onSearchPath(std::string_view program) = 0;
  // Makes this run's own working folder and enters it; gives its path.
  virtual errors::Result<std::string> enterWorkingFolder() = 0;
  virtual std::ostream& out() = 0;
  virtual std::ostream& err() = 0;
  // Appends a line to launcher.log in the working folder, once it is entered:
  // the technical words behind a message, for whoever looks into a failure.
  virtual void keepInLauncherLog(std::string_view text) = 0;
  virtual bool errIsTerminal() = 0;  // a person reads standard error

  // The fetch run and the printers it fetched.
  virtual int fetch(const std::vector<std::string>& options) = 0;
  // The fetch run with a pulsing progress window saying `text`, whose Cancel
  // stops it; as fetch where no window can be shown.
  virtual FetchEnd fetchShowingProgress(const std::vector<std::string>& options, const std::string& text) = 0;
  virtual std::string installerLog() = 0;  // the working folder's
  virtual bool installerImageMounted() = 0;
  virtual bool namesFileHasContent() = 0;
  // The names file's lines as the picker lists them.
  virtual errors::Result<std::vector<std::string>> listedLines() = 0;
  virtual errors::Result<std::vector<vantrosa::PrinterJSON>> printerRecords() = 0;

  // The picker, in the background, and its answer.
  virtual errors::Status removeStale(const std::string& path) = 0;
  virtual errors::Status startPicker() = 0;
  virtual std::optional<int> pickerEnded() = 0;  // its status once it has ended
  virtual void stopPicker() = 0;
  virtual bool exists(const std::string& path) = 0;   // following a link
  virtual bool occupied(const std::string& path) = 0;  // anything there, a link too
  virtual void pause(std::chrono::milliseconds time) = 0;
  // Succeeds when the file is this user's own regular file: no one else's answer.
  virtual errors::Status checkOwnAnswer(const std::string& path) = 0;
  virtual errors::Result<std::string> readSelection() = 0;
  virtual errors::Status writeSelection(std::string_view text) = 0;

  // The install run and the queues.
  virtual int installDirectly(const StepSeen& onStep) = 0;
  virtual RootRun installThroughPkexec(const StepSeen& onStep) = 0;
  virtual RootRun installAsRoot(const std::vector<std::string>& replaceQueues, const StepSeen& onStep) = 0;
  virtual errors::Result<std::vector<cupsqueues::Queue>> queues() = 0;
  virtual errors::Status removeQueue(const std::string& queue) = 0;

  // Dialogs, shown only where there is a display, and the address prompt.
  virtual void showError(const std::string& text) = 0;
  virtual void showOutcome(OutcomeKind kind, const std::string& heading, const std::string& text) = 0;
  // A progress window saying `text`; nothing where none can be shown.
  virtual std::unique_ptr<ProgressWindow> openProgress(const std::string& text) = 0;
  // The outcome `text` with the new `queues` to choose one from for a test
  // page; the one chosen, nothing when the user closed it.
  virtual std::optional<std::string> offerTestPage(const std::string& text, const std::vector<std::string>& queues) = 0;
  // CUPS's own test page, printed on `queue`.
  virtual errors::Status printTestPage(const std::string& queue) = 0;
  virtual AddressAnswer askAddress(const std::string& offered, const std::string& question) = 0;
  virtual std::optional<std::string> lastAddress() = 0;
  virtual errors::Status rememberAddress(const std::string& address) = 0;
};

}  // namespace launcher
