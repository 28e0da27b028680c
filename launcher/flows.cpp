#include "launcher/flows.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/install.hpp"
#include "launcher/fleet_rules.hpp"
#include "launcher/handoff_text.hpp"
#include "launcher/install_watch.hpp"
#include "launcher/plain_messages.hpp"
#include "launcher/printer_listing.hpp"
#include "launcher/sync_plan.hpp"
#include "launcher/translation.hpp"
#include "support/bxlog/log_reader.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/queue.hpp"
#include "support/textfmt/textfmt.hpp"

// The modes without a window: --list, --all, --printer and --sync for
// administrators and their fleet tools (no window, no dialog, no password
// prompt, and an exit status that says whether every chosen printer now has
// its queue), and --remove and --remove-all, which remove only the queues
// this product made. With --dry-run each prints its plan and changes nothing.
namespace launcher {
namespace {

using translation::formatted;

constexpr std::string_view prefix = "vantrosa-print-setup: ";

// The fleet tools' line, the last on standard output: whether any queue was
// created, changed or removed.
void sayWhetherChanged(Steps& steps, std::size_t changes) { steps.out() << (changes > 0 ? "changed" : "unchanged") << '\n'; }

std::vector<std::string> namesOf(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const fleet::PrinterLine& printer : fleet::printerLines(lines)) names.push_back(printer.name);
  return names;
}

// The chosen lines whose printer has no queue yet as the install run makes it.
errors::Result<std::vector<std::string>> linesToInstall(Steps& steps, Messages& messages,
                                                        const std::vector<std::string>& chosen) {
  const auto printers = steps.printerRecords();
  if (!printers) {
    messages.warn(formatted("the printer records cannot be read: {}", printers.error().message()));
    return errors::fail(_("could not tell which chosen printers already have their queue; nothing was installed"));
  }
  const auto queues = schedulerQueues(steps, messages);
  if (!queues) return std::unexpected(queues.error());
  return fleet::linesToInstall(chosen, *printers, *queues);
}

// The working folder, entered, and the printers the fetch run lists.
struct Fetched {
  std::string work;
  std::vector<std::string> lines;
};

errors::Result<Fetched> fetchPrinterLines(Steps& steps, Messages& messages, const Request& request, bool listOnly) {
  const auto work = steps.enterWorkingFolder();
  if (!work) return std::unexpected(work.error());
  messages.workIn(*work);
  if (!listOnly) messages.say(formatted("working folder {} (installer.log is there)", *work));
  if (steps.errIsTerminal()) steps.err() << askingText(request.hostPort) << '\n';
  if (steps.fetch(request.fetchOptions) != 0) {
    return errors::fail(
        withFetchDetails(steps, plainmessages::fetchFailed(steps.installerLog(), *work + "/installer.log")));
  }
  auto lines = steps.listedLines();
  if (!lines) {
    return errors::fail(formatted("the printer list in {} could not be read; see {}", handoff::printerNamesPath,
                                  *work + "/client-output.txt"));
  }
  return Fetched{*work, std::move(*lines)};
}

// What one install run did for the printers of `lines`.
struct Installed {
  int status = 0;
  std::size_t changed = 0;          // printers that now have their queue
  std::vector<std::string> failed;  // printers that do not
  std::string log;                  // where the run's installer.log is
};

// Puts the selection file that the picker would have written for `lines` at
// its path.
errors::Status writeChoice(Steps& steps, const std::vector<std::string>& lines) {
  const errors::Status written = steps.writeSelection(handofftext::selectionText(lines).value_or(""));
  if (!written) {
    // TRANSLATORS: the path of the file of the chosen printers, then why it could not be written.
    return errors::fail(
        formatted("could not put the choice at {}: {}", handoff::selectedPrinterNamesPath, written.error().message()));
  }
  return {};
}

// Runs the install run for the printers of `lines`, whose choice is in
// place (root's through install-as-root), and checks each printer's queue
// afterwards: the install run's own report is not the answer, the queues are.
errors::Result<Installed> installLines(Steps& steps, Messages& messages, const Request& request,
                                       const Fetched& fetched, const std::vector<std::string>& lines) {
  Installed installed{.log = fetched.work + "/installer.log"};
  // Each queue named as it is made; each printer's start on a terminal.
  InstallWatch watch(steps, nullptr, true);
  if (steps.runsAsRoot()) {
    const RootRun root = steps.installAsRoot(request.replaceQueues, watch.observer());
    installed.status = root.status;
    installed.log = root.firstLine.empty() ? fetched.work + "/client-output.txt" : root.firstLine;
  } else {
    installed.status = steps.installDirectly(watch.observer());
  }
  const auto failedLines = linesToInstall(steps, messages, lines);
  if (!failedLines) return std::unexpected(failedLines.error());
  installed.failed = namesOf(*failedLines);
  for (const std::string& name : installed.failed) {
    const std::optional<std::string> reason = watch.reason(name);
    messages.warn(reason ? formatted("no queue for printer \"{}\": {}", name, plainmessages::installFailure(*reason))
                         : formatted("no queue for printer \"{}\"", name));
  }
  const std::size_t tried = namesOf(lines).size();
  installed.changed = tried - std::min(tried, installed.failed.size());
  return installed;
}

// The plan of an install: what the install run would do to each chosen
// printer's queue. Root's replaces only this product's own queues and those
// handed over with --replace; a CUPS administrator's lpadmin takes over any
// queue of the printer's name.
int printInstallPlan(Steps& steps, Messages& messages, const Request& request,
                     const std::vector<std::string>& chosenLines) {
  const auto records = steps.printerRecords();
  if (!records) return messages.fail(formatted("the printer records cannot be read: {}", records.error().message()));
  const auto queues = schedulerQueues(steps, messages);
  if (!queues) return messages.fail(queues.error());
  // The record the install run would take for each name.
  const auto byName = client::getPrintersMap(*records);
  std::vector<vantrosa::PrinterJSON> chosen;
  for (const std::string& name : namesOf(chosenLines)) {
    if (const auto record = byName.find(name); record != byName.end()) chosen.push_back(record->second);
  }
  const bool root = steps.runsAsRoot();
  const fleet::ReplaceRule replaceable = [&](const cupsqueues::Queue& queue) {
    return !root || handoff::madeByThisProduct(queue.name, queue.deviceUri) ||
           std::ranges::any_of(request.replaceQueues,
                               [&](const std::string& handed) { return handoff::sameQueueName(handed, queue.name); });
  };
  for (const fleet::SyncStep& step : fleet::planInstall(chosen, *queues, replaceable)) {
    steps.out() << fleet::describe(step) << '\n';
  }
  return 0;
}

// Installs the chosen printers that have no queue yet as the install run
// makes it, leaves the others alone and checks each one's queue afterwards.
int installWhatIsMissing(Steps& steps, Messages& messages, const Request& request, const Fetched& fetched,
                         const std::vector<std::string>& chosenLines) {
  const std::optional<std::string> ordered = handofftext::selectionText(chosenLines);
  if (!ordered) return messages.fail(_("the chosen printers could not be put in order"));
  const std::vector<std::string> chosen = handofftext::splitLines(*ordered);
  if (request.dryRun) return printInstallPlan(steps, messages, request, chosen);
  const auto missing = linesToInstall(steps, messages, chosen);
  if (!missing) return messages.fail(missing.error());
  const std::size_t chosenCount = namesOf(chosen).size();
  const std::size_t missingCount = namesOf(*missing).size();
  if (missingCount == 0) {
    messages.say(formatted("done, every chosen printer already has its queue ({}); nothing was changed", chosenCount));
    sayWhetherChanged(steps, 0);
    return 0;
  }
  if (const errors::Status written = writeChoice(steps, *missing); !written) {
    return messages.fail(written.error().message());
  }
  // TRANSLATORS: how many of the chosen printers have no queue yet, and how many were chosen.
  messages.say(formatted("installing the chosen printers without a queue ({} of {})", missingCount, chosenCount));
  const auto installed = installLines(steps, messages, request, fetched, *missing);
  if (!installed) return messages.fail(installed.error());
  if (installed->status != 0) {
    sayWhetherChanged(steps, installed->changed);
    return messages.fail(
        formatted("the install run ended with exit status {}; see {}", installed->status, installed->log));
  }
  if (!installed->failed.empty()) {
    sayWhetherChanged(steps, installed->changed);
    return messages.fail(formatted("{} of {} chosen printers could not be installed; see {}", installed->failed.size(),
                                   chosenCount, installed->log));
  }
  messages.say(formatted("done, every chosen printer has its queue ({}); the log is {}", chosenCount, installed->log));
  sayWhetherChanged(steps, missingCount);
  return 0;
}

int install(Steps& steps, const Request& request, bool everyPrinter) {
  Messages messages(steps);
  const auto fetched = fetchPrinterLines(steps, messages, request, false);
  if (!fetched) return messages.fail(fetched.error());
  if (everyPrinter) {
    if (fleet::printerLines(fetched->lines).empty()) {
      return messages.fail(
          withFetchDetails(steps, plainmessages::noPrinters(steps.installerLog(), fetched->work + "/installer.log")));
    }
    return installWhatIsMissing(steps, messages, request, *fetched, fetched->lines);
  }
  const fleet::NamedChoice choice = fleet::chooseNamedPrinters(fleet::printerLines(fetched->lines), request.names);
  for (const std::string& name : choice.unknown) {
    messages.warn(formatted("the print service offers no printer named \"{}\"; nothing was installed", name));
  }
  if (!choice.unknown.empty()) return 2;
  return installWhatIsMissing(steps, messages, request, *fetched, choice.lines);
}

// Removes the queues this product made that the request stands for, and
// names each one removed.
int remove(Steps& steps, const Request& request, bool everyQueue) {
  Messages messages(steps);
  const auto queues = schedulerQueues(steps, messages);
  // Nothing was touched: no line for the fleet tools either.
  if (!queues) return messages.fail(queues.error());
  const fleet::Removal removal =
      everyQueue ? fleet::planRemovalOfAll(*queues) : fleet::planRemoval(*queues, request.names);
  for (const cupsqueues::Queue& queue : removal.foreign) {
    messages.warn(formatted("the queue {} was not made by Vantrosa Print Setup (it prints to {}); nothing was removed",
                            textfmt::quote(queue.name), textfmt::quote(queue.deviceUri)));
  }
  if (!removal.foreign.empty()) return 2;
  for (const std::string& name : removal.absent) {
    messages.warn(formatted("there is no queue {} to remove", textfmt::quote(name)));
  }
  if (request.dryRun) {
    for (const std::string& queue : removal.queues) {
      steps.out() << fleet::describe({.action = fleet::SyncAction::remove, .queue = queue}) << '\n';
    }
    return 0;
  }
  std::vector<std::string> removed;
  bool complete = true;
  for (const std::string& queue : removal.queues) {
    if (const errors::Status gone = steps.removeQueue(queue); gone) {
      removed.push_back(queue);
    } else {
      messages.warn(formatted("the queue {} could not be removed: {}", textfmt::quote(queue), gone.error().message()));
      complete = false;
    }
  }
  for (const std::string& queue : removed) messages.say(formatted("removed the queue {}", queue));
  if (!complete) {
    sayWhetherChanged(steps, removed.size());
    return messages.fail(_("not every queue asked for could be removed"));
  }
  messages.say(_("done, no queue asked for is left"));
  sayWhetherChanged(steps, removed.size());
  return 0;
}

}  // namespace

void Messages::say(std::string_view text) { steps_.out() << prefix << text << '\n'; }

void Messages::warn(std::string_view text) { steps_.err() << prefix << text << '\n'; }

int Messages::fail(const std::string& text) {
  warn(text);
  if (steps_.hasDisplay()) steps_.showError(text);
  return 1;
}

int Messages::fail(const errors::Error& error) {
  warn(error.message());
  if (error.cause() != nullptr) keepDetails(error.cause()->message());
  if (steps_.hasDisplay()) steps_.showError(error.message());
  return 1;
}

void Messages::keepDetails(std::string_view details) {
  if (launcherLog_) {
    steps_.keepInLauncherLog(details);
  } else {
    steps_.err() << prefix << _("details: ") << details << '\n';
  }
}

errors::Result<std::vector<cupsqueues::Queue>> schedulerQueues(Steps& steps, const Messages& messages) {
  auto queues = steps.queues();
  if (queues) return queues;
  const std::optional<std::string>& log = messages.launcherLog();
  std::string sentence = plainmessages::queuesUnreadable(
      queues.error(), log ? std::optional<std::string_view>(*log) : std::nullopt);
  return errors::fail(errors::Error::wrap(std::move(sentence), queues.error()));
}

errors::Error withFetchDetails(Steps& steps, std::string sentence) {
  const std::optional<std::string> details = bxlog::lastErrorMessage(steps.installerLog());
  if (!details) return errors::Error(std::move(sentence));
  return errors::Error::wrap(std::move(sentence), errors::Error(*details));
}

std::string Messages::missingPrograms() {
  return formatted("the programs are missing from {}; reinstall the package", steps_.programsFolder());
}

int listPrinters(Steps& steps, const Request& request) {
  Messages messages(steps);
  const auto fetched = fetchPrinterLines(steps, messages, request, true);
  if (!fetched) return messages.fail(fetched.error());
  if (!request.json) {
    steps.out() << handofftext::listing(fetched->lines);
    return 0;
  }
  const auto records = steps.printerRecords();
  if (!records) return messages.fail(formatted("the printer records cannot be read: {}", records.error().message()));
  const auto queues = schedulerQueues(steps, messages);
  if (!queues) return messages.fail(queues.error());
  steps.out() << fleet::printerListingJSON(*records, *queues);
  return 0;
}

// Makes this machine's queues for the service match what it offers; see
// fleet::planSync. Nothing is changed unless the fetch run, the printer
// records and the scheduler's queues all could be read.
int followService(Steps& steps, const Request& request) {
  Messages messages(steps);
  // The fleet tool's log says so after the reason.
  const auto stopUnchanged = [&](const errors::Error& error) {
    const int status = messages.fail(error);
    messages.warn(_("nothing was changed"));
    return status;
  };
  const auto fetched = fetchPrinterLines(steps, messages, request, request.dryRun);
  if (!fetched) return stopUnchanged(fetched.error());
  const auto records = steps.printerRecords();
  if (!records) {
    return stopUnchanged(errors::Error(formatted("the printer records cannot be read: {}", records.error().message())));
  }
  // A service that offers nothing retires nothing.
  if (records->empty()) {
    return stopUnchanged(
        withFetchDetails(steps, plainmessages::noPrinters(steps.installerLog(), fetched->work + "/installer.log")));
  }
  const auto queues = schedulerQueues(steps, messages);
  if (!queues) return stopUnchanged(queues.error());
  fleet::ServiceOffer offer = fleet::serversOfFetchRun(steps.installerLog());
  offer.printers = *records;
  const auto plan = fleet::planSync(offer, *queues);
  if (!plan) return messages.fail(plan.error().message());
  if (request.dryRun) {
    for (const fleet::SyncStep& step : *plan) steps.out() << fleet::describe(step) << '\n';
    return 0;
  }

  std::vector<std::string> failures;
  std::vector<std::string> toInstall;  // names-file lines
  std::unordered_map<std::string, std::string> lineOfPrinter;
  for (fleet::PrinterLine& offered : fleet::printerLines(fetched->lines)) {
    lineOfPrinter.emplace(std::move(offered.name), std::move(offered.line));
  }
  for (const fleet::SyncStep& step : *plan) {
    if (step.action == fleet::SyncAction::conflict) {
      failures.push_back(
          step.from.empty()
              ? formatted("the printer {} gets no queue: the queue {} is not one this product made for the service",
                          textfmt::quote(step.printer), textfmt::quote(step.queue))
              // TRANSLATORS: the printer, its queue's name, and where that queue prints to now.
              : formatted("the printer {} gets no queue: the queue {} is not one this product made for the service "
                          "(it prints to {})",
                          textfmt::quote(step.printer), textfmt::quote(step.queue), textfmt::quote(step.from)));
    }
    if (step.action != fleet::SyncAction::install && step.action != fleet::SyncAction::repoint) continue;
    if (const auto line = lineOfPrinter.find(step.printer); line != lineOfPrinter.end()) {
      toInstall.push_back(line->second);
    }
  }

  std::size_t changed = 0;
  if (!toInstall.empty()) {
    if (const errors::Status written = writeChoice(steps, toInstall); !written) return stopUnchanged(written.error());
    messages.say(formatted("installing or re-pointing {} queues", namesOf(toInstall).size()));
    const auto installed = installLines(steps, messages, request, *fetched, toInstall);
    if (!installed) return messages.fail(installed.error());
    changed += installed->changed;
    if (installed->status != 0) {
      failures.push_back(
          formatted("the install run ended with exit status {}; see {}", installed->status, installed->log));
    }
    for (const std::string& name : installed->failed) {
      failures.push_back(formatted("no queue for printer {}", textfmt::quote(name)));
    }
  }
  for (const fleet::SyncStep& step : *plan) {
    if (step.action != fleet::SyncAction::remove) continue;
    if (const errors::Status gone = steps.removeQueue(step.queue); !gone) {
      failures.push_back(
          formatted("the queue {} could not be removed: {}", textfmt::quote(step.queue), gone.error().message()));
      continue;
    }
    messages.say(formatted("removed the queue {}, whose printer the service no longer offers", step.queue));
    ++changed;
  }
  if (!failures.empty()) {
    for (const std::string& failure : failures) messages.warn(failure);
    sayWhetherChanged(steps, changed);
    return messages.fail(formatted("{} steps of following the print service failed", failures.size()));
  }
  messages.say(_("done, this computer's queues follow the print service"));
  sayWhetherChanged(steps, changed);
  return 0;
}

int installAll(Steps& steps, const Request& request) { return install(steps, request, true); }
int installNamed(Steps& steps, const Request& request) { return install(steps, request, false); }
int removeNamed(Steps& steps, const Request& request) { return remove(steps, request, false); }
int removeAll(Steps& steps, const Request& request) { return remove(steps, request, true); }

}  // namespace launcher
