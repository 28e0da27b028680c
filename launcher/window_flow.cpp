#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "launcher/fleet_rules.hpp"
#include "launcher/flows.hpp"
#include "launcher/handoff_text.hpp"
#include "launcher/plain_messages.hpp"
#include "launcher/server_address_forms.hpp"
#include "support/handoff/paths.hpp"

// The window's flow, the desktop user's: the fetch run (at an address asked
// for when none is known), the picker in the background until its done flag
// says the user has answered, then the install run, directly for a CUPS
// administrator and through pkexec and install-as-root for everyone else.
namespace launcher {
namespace {

using namespace std::chrono_literals;

constexpr const char* addressQuestion =
    "Address of the print server: its host name, with the port after a colon when it is not the usual one, for "
    "example printsrv.example or printsrv.example:9164";

class WindowFlow {
 public:
  WindowFlow(Steps& steps, const Request& request) : steps_(steps), request_(request), messages_(steps) {}

  int run() {
    if (!steps_.hasProgram(pickerProgram)) return messages_.fail(messages_.missingPrograms());
    if (!steps_.hasDisplay() && !steps_.hasQtPlatform()) {
      return messages_.fail("no display to show the printer list on; start it from a desktop session");
    }
    const auto work = steps_.enterWorkingFolder();
    if (!work) return messages_.fail(work.error().message());
    work_ = *work;
    messages_.workIn(work_);
    messages_.say("working folder " + work_ + " (installer.log is there)");

    messages_.say("fetching the printer list");
    if (!request_.hostPort && !steps_.installerImageMounted()) {
      if (const std::optional<int> ended = fetchFromAskedAddress()) return *ended;
    } else if (steps_.fetch(request_.fetchOptions) == 0) {
      if (request_.hostPort) remember(*request_.hostPort);
    } else {
      return messages_.fail(
          withFetchDetails(steps_, plainmessages::fetchFailed(steps_.installerLog(), installerLogPath())));
    }
    if (!steps_.namesFileHasContent()) {
      return messages_.fail(
          withFetchDetails(steps_, plainmessages::noPrinters(steps_.installerLog(), installerLogPath())));
    }

    if (const std::optional<int> ended = waitForTheChoice()) return *ended;
    if (const std::optional<int> ended = checkOwnAnswer(handoff::doneFlagPath)) return *ended;
    if (!steps_.occupied(handoff::selectedPrinterNamesPath)) {
      messages_.say("no printers chosen; nothing was installed");
      return 0;
    }
    if (const std::optional<int> ended = checkOwnAnswer(handoff::selectedPrinterNamesPath)) return *ended;

    if (!steps_.mayAdministerCups()) return installThroughRoot();
    messages_.say("installing the chosen printers");
    if (steps_.installDirectly() != 0) {
      return messages_.fail("the printers could not all be installed; see " + work_ + "/installer.log");
    }
    messages_.say("done; the log is " + work_ + "/installer.log");
    return 0;
  }

 private:
  std::string installerLogPath() const { return work_ + "/installer.log"; }

  void remember(const std::string& address) {
    // Not keeping it is no reason to stop.
    if (const errors::Status kept = steps_.rememberAddress(address); !kept) messages_.warn(kept.error().message());
  }

  // The fetch run at addresses asked for until one works; the exit status
  // when the launcher ends here (Cancel ends it with 0, nothing changed).
  std::optional<int> fetchFromAskedAddress() {
    if (!steps_.onSearchPath("zenity") && !steps_.onSearchPath("kdialog")) {
      return messages_.fail("no installer image is mounted and no dialog program (zenity, kdialog) can ask for the "
                            "print server's address; start vantrosa-print-setup with the address (host_port)");
    }
    std::string address = steps_.lastAddress().value_or("");
    std::string trouble;
    while (true) {
      const AddressAnswer answer =
          steps_.askAddress(address, trouble.empty() ? addressQuestion : trouble + "\n\n" + addressQuestion);
      if (answer.ending == AddressAnswer::Ending::Cancelled) {
        messages_.say("no print server address given; nothing was installed");
        return 0;
      }
      if (answer.ending == AddressAnswer::Ending::Failed) {
        return messages_.fail("the dialog asking for the print server's address ended with status " +
                              std::to_string(answer.status));
      }
      address = answer.address;
      const auto typed = fleet::readServerAddress(address);
      if (!typed) {
        trouble = typed.error().message();
        continue;
      }
      messages_.say("fetching the printer list from " + address);
      std::vector<std::string> options = request_.fetchOptions;
      if (typed->plainHttp && std::ranges::find(options, "-useSSL=false") == options.end()) {
        options.push_back("-useSSL=false");
      }
      options.push_back(typed->hostPort);
      if (steps_.fetch(options) == 0) {
        remember(address);
        return std::nullopt;
      }
      const errors::Error failed =
          withFetchDetails(steps_, plainmessages::fetchFailed(steps_.installerLog(), installerLogPath()));
      trouble = failed.message();
      messages_.warn(trouble);
      if (failed.cause() != nullptr) messages_.keepDetails(failed.cause()->message());
    }
  }

  // The picker in the background until the done flag is there; the fixed
  // files of an earlier run must not be taken for this run's answer.
  std::optional<int> waitForTheChoice() {
    for (const char* path : {handoff::doneFlagPath, handoff::selectedPrinterNamesPath}) {
      if (!steps_.removeStale(path)) {
        return messages_.fail(std::string(path) +
                              " is left over from another user's run and cannot be removed; remove it as root and "
                              "try again");
      }
    }
    messages_.say("waiting for the choice of printers");
    const auto closedWithoutAnswer = [&](int status) {
      return messages_.fail("the printer list closed without an answer (exit status " + std::to_string(status) +
                            "); see " + work_ + "/picker-output.txt");
    };
    // A picker that cannot start ends as a shell's command would.
    if (!steps_.startPicker()) return closedWithoutAnswer(127);
    while (!steps_.exists(handoff::doneFlagPath)) {
      if (const std::optional<int> status = steps_.pickerEnded()) {
        // The flag may have been written just before the picker ended.
        if (steps_.exists(handoff::doneFlagPath)) break;
        return closedWithoutAnswer(*status);
      }
      steps_.pause(200ms);
    }
    // The picker quits right after the flag; it gets a moment before it is stopped.
    for (int tries = 0; tries < 50 && !steps_.pickerEnded(); ++tries) steps_.pause(100ms);
    steps_.stopPicker();
    return std::nullopt;
  }

  // In sticky /tmp no other user can replace a file of the user's own
  // before the install run reads it (the root side checks the same again).
  std::optional<int> checkOwnAnswer(const std::string& path) {
    if (const errors::Status own = steps_.checkOwnAnswer(path); !own) {
      return messages_.fail(own.error().message() + ": another user answered in your place; nothing was installed");
    }
    return std::nullopt;
  }

  // install-as-root through pkexec; the outcome is told from the queues
  // and the install run's exit status alone.
  int installThroughRoot() {
    messages_.say("installing the chosen printers (administrator rights asked through pkexec)");
    if (!steps_.onSearchPath("pkexec")) {
      return messages_.fail("installing printers needs administrator rights, and pkexec is not installed");
    }
    const RootRun root = steps_.installThroughPkexec();
    const std::string reason = root.errors.empty() ? "" : root.errors.back();
    if (root.firstLine.empty()) {
      // pkexec's own words (polkit's, its agent's) are for the log.
      if (const std::optional<std::string> refused = plainmessages::rightsRefused(root.status)) {
        for (const std::string& line : root.errors) messages_.keepDetails(line);
        return messages_.fail(*refused);
      }
      return messages_.fail(reason.empty() ? "install-as-root ended with status " + std::to_string(root.status) +
                                                 "; nothing was installed"
                                           : reason);
    }
    // The printers root refused, each by name with the reason.
    for (const std::string& line : root.errors) steps_.err() << line << '\n';

    const auto selection = steps_.readSelection();
    if (!selection) return messages_.fail("the print scheduler's queues could not be read");
    const auto queues = schedulerQueues(steps_, messages_);
    if (!queues) return messages_.fail(queues.error());
    const fleet::QueueCheck check =
        fleet::checkQueues(fleet::printerLines(handofftext::splitLines(*selection)), *queues);
    const std::size_t count = check.installed.size();
    // A failed run stopped before installing (it could not read the hand-off
    // files): queues of the chosen names are then an earlier run's.
    if (root.status == 0 && count > 0) {
      showOutcome(OutcomeKind::Info, "Success!",
                  std::to_string(count) + (count == 1 ? " printer" : " printers") + " successfully installed.");
    } else {
      showOutcome(OutcomeKind::Error, "Error", "No printers could be installed.");
    }
    for (const std::string& name : check.missing) messages_.warn("not installed: " + name);
    if (root.status != 0) messages_.warn("the install run ended with status " + std::to_string(root.status));
    messages_.say("done; the log is " + root.firstLine);
    return count > 0 && root.status == 0 ? 0 : 1;
  }

  // The outcome as the install run's own dialog would show it, and on
  // standard output or error as well.
  void showOutcome(OutcomeKind kind, const std::string& heading, const std::string& text) {
    if (kind == OutcomeKind::Info) {
      messages_.say(text);
    } else {
      messages_.warn(text);
    }
    if (steps_.hasDisplay()) steps_.showOutcome(kind, heading, text);
  }

  Steps& steps_;
  const Request& request_;
  Messages messages_;
  std::string work_;
};

}  // namespace

int showWindow(Steps& steps, const Request& request) { return WindowFlow(steps, request).run(); }

}  // namespace launcher
