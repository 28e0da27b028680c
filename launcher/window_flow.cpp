#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "launcher/fleet_rules.hpp"
#include "launcher/flows.hpp"
#include "launcher/handoff_text.hpp"
#include "launcher/install_watch.hpp"
#include "launcher/plain_messages.hpp"
#include "launcher/server_address_forms.hpp"
#include "launcher/translation.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/queue.hpp"
#include "support/textfmt/textfmt.hpp"

// The window's flow, the desktop user's: the fetch run (at an address asked
// for when none is known), the picker in the background until its done flag
// says the user has answered, then the install run, directly for a CUPS
// administrator and through pkexec and install-as-root for everyone else.
namespace launcher {
namespace {

using namespace std::chrono_literals;
using translation::formatted;

constexpr const char* addressQuestion =
    N_("Address of the print server: its host name, with the port after a colon when it is not the usual one, for "
       "example printsrv.example or printsrv.example:9164");

class WindowFlow {
 public:
  WindowFlow(Steps& steps, const Request& request) : steps_(steps), request_(request), messages_(steps) {}

  int run() {
    if (!steps_.hasProgram(pickerProgram)) return messages_.fail(messages_.missingPrograms());
    if (!steps_.hasDisplay() && !steps_.hasQtPlatform()) {
      return messages_.fail(_("no display to show the printer list on; start it from a desktop session"));
    }
    const auto work = steps_.enterWorkingFolder();
    if (!work) return messages_.fail(work.error().message());
    work_ = *work;
    messages_.workIn(work_);
    messages_.say(formatted("working folder {} (installer.log is there)", work_));

    messages_.say(_("fetching the printer list"));
    if (!request_.hostPort && !steps_.installerImageMounted()) {
      if (const std::optional<int> ended = fetchFromAskedAddress()) return *ended;
    } else {
      const FetchEnd fetched = steps_.fetchShowingProgress(request_.fetchOptions, askingText(request_.hostPort));
      if (fetched.cancelled) return cancelledFetch();
      if (fetched.status != 0) {
        return messages_.fail(
            withFetchDetails(steps_, plainmessages::fetchFailed(steps_.installerLog(), installerLogPath())));
      }
      if (request_.hostPort) remember(*request_.hostPort);
    }
    if (!steps_.namesFileHasContent()) {
      return messages_.fail(
          withFetchDetails(steps_, plainmessages::noPrinters(steps_.installerLog(), installerLogPath())));
    }

    if (const std::optional<int> ended = waitForTheChoice()) return *ended;
    if (const std::optional<int> ended = checkOwnAnswer(handoff::doneFlagPath)) return *ended;
    if (!steps_.occupied(handoff::selectedPrinterNamesPath)) {
      messages_.say(_("no printers chosen; nothing was installed"));
      return 0;
    }
    if (const std::optional<int> ended = checkOwnAnswer(handoff::selectedPrinterNamesPath)) return *ended;

    return install();
  }

 private:
  std::string installerLogPath() const { return work_ + "/installer.log"; }

  void remember(const std::string& address) {
    // Not keeping it is no reason to stop.
    if (const errors::Status kept = steps_.rememberAddress(address); !kept) messages_.warn(kept.error().message());
  }

  int cancelledFetch() {
    messages_.say(_("the printer list was not fetched (cancelled); nothing was changed"));
    return 0;
  }

  // The fetch run at addresses asked for until one works; the exit status
  // when the launcher ends here (Cancel ends it with 0, nothing changed).
  std::optional<int> fetchFromAskedAddress() {
    if (!steps_.onSearchPath("zenity") && !steps_.onSearchPath("kdialog")) {
      return messages_.fail(_("no installer image is mounted and no dialog program (zenity, kdialog) can ask for the "
                              "print server's address; start vantrosa-print-setup with the address (host_port)"));
    }
    std::string address = steps_.lastAddress().value_or("");
    std::string trouble;
    while (true) {
      const AddressAnswer answer =
          steps_.askAddress(address, trouble.empty() ? _(addressQuestion) : trouble + "\n\n" + _(addressQuestion));
      if (answer.ending == AddressAnswer::Ending::Cancelled) {
        messages_.say(_("no print server address given; nothing was installed"));
        return 0;
      }
      if (answer.ending == AddressAnswer::Ending::Failed) {
        return messages_.fail(
            formatted("the dialog asking for the print server's address ended with status {}", answer.status));
      }
      address = answer.address;
      const auto typed = fleet::readServerAddress(address);
      if (!typed) {
        trouble = typed.error().message();
        continue;
      }
      messages_.say(formatted("fetching the printer list from {}", address));
      std::vector<std::string> options = request_.fetchOptions;
      if (typed->plainHttp && std::ranges::find(options, "-useSSL=false") == options.end()) {
        options.push_back("-useSSL=false");
      }
      options.push_back(typed->hostPort);
      const FetchEnd fetched = steps_.fetchShowingProgress(options, askingText(address));
      if (fetched.cancelled) return cancelledFetch();
      if (fetched.status == 0) {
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
        return messages_.fail(formatted(
            "{} is left over from another user's run and cannot be removed; remove it as root and try again", path));
      }
    }
    messages_.say(_("waiting for the choice of printers"));
    const auto closedWithoutAnswer = [&](int status) {
      return messages_.fail(formatted("the printer list closed without an answer (exit status {}); see {}", status,
                                      work_ + "/picker-output.txt"));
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
      // TRANSLATORS: why the answer is not this user's own, for example whose file it is.
      return messages_.fail(
          formatted("{}: another user answered in your place; nothing was installed", own.error().message()));
    }
    return std::nullopt;
  }

  // The install run, directly for a CUPS administrator and otherwise
  // through pkexec and install-as-root, with a step in the progress window
  // for each printer; the outcome is told from the queues and the run's exit
  // status, each printer that got none with the reason the run gave.
  int install() {
    const bool direct = steps_.mayAdministerCups();
    if (!direct && !steps_.onSearchPath("pkexec")) {
      return messages_.fail(_("installing printers needs administrator rights, and pkexec is not installed"));
    }
    messages_.say(direct ? _("installing the chosen printers")
                         : _("installing the chosen printers (administrator rights asked through pkexec)"));
    InstallWatch watch(steps_, steps_.openProgress(_("Installing the chosen printers…")), false);
    RootRun run;
    if (direct) {
      run = {.status = steps_.installDirectly(watch.observer()), .firstLine = installerLogPath()};
    } else {
      run = steps_.installThroughPkexec(watch.observer());
    }
    watch.finish();
    const std::string reason = run.errors.empty() ? "" : run.errors.back();
    if (run.firstLine.empty()) {
      // pkexec's own words (polkit's, its agent's) are for the log.
      if (const std::optional<std::string> refused = plainmessages::rightsRefused(run.status)) {
        for (const std::string& line : run.errors) messages_.keepDetails(line);
        return messages_.fail(*refused);
      }
      return messages_.fail(
          reason.empty() ? formatted("install-as-root ended with status {}; nothing was installed", run.status) : reason);
    }
    // The printers root refused, each by name with the reason.
    for (const std::string& line : run.errors) steps_.err() << line << '\n';

    const auto selection = steps_.readSelection();
    if (!selection) {
      return messages_.fail(formatted("the choice of printers in {} could not be read again after the install; see {}",
                                      handoff::selectedPrinterNamesPath, run.firstLine));
    }
    const auto queues = schedulerQueues(steps_, messages_);
    if (!queues) return messages_.fail(queues.error());
    const fleet::QueueCheck check =
        fleet::checkQueues(fleet::printerLines(handofftext::splitLines(*selection)), *queues);
    // A failed run stopped before installing (it could not read the hand-off
    // files): queues of the chosen names are then an earlier run's.
    std::vector<Made> made;
    if (run.status == 0) {
      for (const std::string& printer : check.installed) made.push_back({printer, handoff::queueName(printer)});
    }
    std::vector<NotMade> notMade;
    for (const std::string& printer : check.missing) {
      const std::optional<std::string> reason = watch.reason(printer);
      notMade.push_back({printer, reason ? plainmessages::installFailure(*reason) : refusal(run.errors, printer)});
    }
    if (made.empty()) {
      messages_.warn(_("No printers could be installed."));
    } else {
      messages_.say(fmt::format(
          fmt::runtime(ngettext("{} printer successfully installed.", "{} printers successfully installed.", made.size())),
          made.size()));
    }
    for (const NotMade& each : notMade) messages_.warn(formatted("not installed: {}: {}", each.printer, each.reason));
    if (run.status != 0) {
      messages_.warn(direct ? formatted("the printers could not all be installed; see {}", run.firstLine)
                            : formatted("the install run ended with status {}", run.status));
    }
    messages_.say(formatted("done; the log is {}", run.firstLine));
    tellOutcome(made, notMade);
    return !made.empty() && run.status == 0 ? 0 : 1;
  }

  // Why root refused a printer, from its line; a general reason otherwise.
  static std::string refusal(const std::vector<std::string>& rootsErrors, const std::string& printer) {
    const std::string mark = "printer " + textfmt::quote(printer) + " refused: ";
    for (const std::string& line : rootsErrors) {
      if (const std::size_t at = line.find(mark); at != std::string::npos) return line.substr(at + mark.size());
    }
    return plainmessages::installFailure("");
  }

  // The last window: what was made and what failed, with the offer of a
  // test page on a new queue.
  void tellOutcome(const std::vector<Made>& made, const std::vector<NotMade>& notMade) {
    if (!steps_.hasDisplay()) return;
    const std::string text = outcomeText(made, notMade);
    if (made.empty()) {
      steps_.showOutcome(OutcomeKind::Error, windowTitle, text);
      return;
    }
    std::vector<std::string> queues;
    for (const Made& each : made) queues.push_back(each.queue);
    const std::optional<std::string> chosen = steps_.offerTestPage(text, queues);
    if (!chosen) return;
    if (const errors::Status printed = steps_.printTestPage(*chosen); !printed) {
      messages_.keepDetails(printed.error().message());
      messages_.fail(formatted("The test page could not be printed on {}: check that the printer is on, then try "
                               "again from the printer settings.",
                               *chosen));
      return;
    }
    messages_.say(formatted("a test page was sent to {}", *chosen));
  }

  Steps& steps_;
  const Request& request_;
  Messages messages_;
  std::string work_;
};

}  // namespace

int showWindow(Steps& steps, const Request& request) { return WindowFlow(steps, request).run(); }

}  // namespace launcher
