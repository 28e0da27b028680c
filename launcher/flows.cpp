#include "launcher/flows.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/fleet_rules.hpp"
#include "launcher/handoff_text.hpp"
#include "support/handoff/paths.hpp"
#include "support/textfmt/textfmt.hpp"

// The modes without a window: --list, --all and --printer for administrators
// and their fleet tools (no window, no dialog, no password prompt, and an
// exit status that says whether every chosen printer now has its queue), and
// --remove and --remove-all, which remove only the queues this product made.
namespace launcher {
namespace {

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
  const auto cannotTell = [] {
    return errors::fail("could not tell which chosen printers already have their queue; nothing was installed");
  };
  const auto printers = steps.printerRecords();
  if (!printers) {
    messages.warn("the printer records cannot be read: " + printers.error().message());
    return cannotTell();
  }
  const auto queues = steps.queues();
  if (!queues) {
    messages.warn(queues.error().message());
    return cannotTell();
  }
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
  if (!listOnly) messages.say("working folder " + *work + " (installer.log is there)");
  if (steps.fetch(request.fetchOptions) != 0) {
    return errors::fail("the printer list could not be fetched; see " + *work + "/installer.log");
  }
  auto lines = steps.listedLines();
  if (!lines) {
    return errors::fail(std::string("the printer list in ") + handoff::printerNamesPath + " could not be read; see " +
                        *work + "/client-output.txt");
  }
  return Fetched{*work, std::move(*lines)};
}

// Installs the chosen printers that have no queue yet as the install run
// makes it, leaves the others alone and checks each one's queue afterwards.
int installWhatIsMissing(Steps& steps, Messages& messages, const Request& request, const Fetched& fetched,
                         const std::vector<std::string>& chosenLines) {
  const std::optional<std::string> ordered = handofftext::selectionText(chosenLines);
  if (!ordered) return messages.fail("the chosen printers could not be put in order");
  const std::vector<std::string> chosen = handofftext::splitLines(*ordered);
  const auto missing = linesToInstall(steps, messages, chosen);
  if (!missing) return messages.fail(missing.error().message());
  const std::size_t chosenCount = namesOf(chosen).size();
  const std::size_t missingCount = namesOf(*missing).size();
  if (missingCount == 0) {
    messages.say("done, every chosen printer already has its queue (" + std::to_string(chosenCount) +
                 "); nothing was changed");
    sayWhetherChanged(steps, 0);
    return 0;
  }
  const errors::Status written = steps.writeSelection(handofftext::selectionText(*missing).value_or(""));
  if (!written) {
    return messages.fail(std::string("could not put the choice at ") + handoff::selectedPrinterNamesPath + ": " +
                         written.error().message());
  }

  messages.say("installing the chosen printers without a queue (" + std::to_string(missingCount) + " of " +
               std::to_string(chosenCount) + ")");
  int status = 0;
  std::string installLog = fetched.work + "/installer.log";
  if (steps.runsAsRoot()) {
    const RootRun root = steps.installAsRoot(request.replaceQueues);
    status = root.status;
    installLog = root.firstLine.empty() ? fetched.work + "/client-output.txt" : root.firstLine;
  } else {
    status = steps.installDirectly();
  }
  const auto failedLines = linesToInstall(steps, messages, *missing);
  if (!failedLines) return messages.fail(failedLines.error().message());
  const std::vector<std::string> failed = namesOf(*failedLines);
  for (const std::string& name : failed) messages.warn("no queue for printer \"" + name + "\"");
  const std::size_t changed = missingCount - std::min(missingCount, failed.size());
  if (status != 0) {
    sayWhetherChanged(steps, changed);
    return messages.fail("the install run ended with exit status " + std::to_string(status) + "; see " + installLog);
  }
  if (!failed.empty()) {
    sayWhetherChanged(steps, changed);
    return messages.fail(std::to_string(failed.size()) + " of " + std::to_string(chosenCount) +
                         " chosen printers could not be installed; see " + installLog);
  }
  messages.say("done, every chosen printer has its queue (" + std::to_string(chosenCount) + "); the log is " +
               installLog);
  sayWhetherChanged(steps, missingCount);
  return 0;
}

int install(Steps& steps, const Request& request, bool everyPrinter) {
  Messages messages(steps);
  const auto fetched = fetchPrinterLines(steps, messages, request, false);
  if (!fetched) return messages.fail(fetched.error().message());
  if (everyPrinter) {
    if (fleet::printerLines(fetched->lines).empty()) return messages.fail("the print service offers no printers");
    return installWhatIsMissing(steps, messages, request, *fetched, fetched->lines);
  }
  const fleet::NamedChoice choice = fleet::chooseNamedPrinters(fleet::printerLines(fetched->lines), request.names);
  for (const std::string& name : choice.unknown) {
    messages.warn("the print service offers no printer named \"" + name + "\"; nothing was installed");
  }
  if (!choice.unknown.empty()) return 2;
  return installWhatIsMissing(steps, messages, request, *fetched, choice.lines);
}

// Removes the queues this product made that the request stands for, and
// names each one removed.
int remove(Steps& steps, const Request& request, bool everyQueue) {
  Messages messages(steps);
  std::vector<std::string> removed;
  bool complete = true;
  if (const auto queues = steps.queues(); !queues) {
    messages.warn(queues.error().message());
    complete = false;
  } else {
    const fleet::Removal removal =
        everyQueue ? fleet::planRemovalOfAll(*queues) : fleet::planRemoval(*queues, request.names);
    for (const cupsqueues::Queue& queue : removal.foreign) {
      messages.warn("the queue " + textfmt::quote(queue.name) + " was not made by Vantrosa Print Setup (it prints to " +
                    textfmt::quote(queue.deviceUri) + "); nothing was removed");
    }
    if (!removal.foreign.empty()) return 2;
    for (const std::string& name : removal.absent) messages.warn("there is no queue " + textfmt::quote(name) + " to remove");
    for (const std::string& queue : removal.queues) {
      if (const errors::Status gone = steps.removeQueue(queue); gone) {
        removed.push_back(queue);
      } else {
        messages.warn("the queue " + textfmt::quote(queue) + " could not be removed: " + gone.error().message());
        complete = false;
      }
    }
  }
  for (const std::string& queue : removed) messages.say("removed the queue " + queue);
  if (!complete) {
    sayWhetherChanged(steps, removed.size());
    return messages.fail("not every queue asked for could be removed");
  }
  messages.say("done, no queue asked for is left");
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

std::string Messages::missingPrograms() {
  return "the programs are missing from " + steps_.programsFolder() + "; reinstall the package";
}

int listPrinters(Steps& steps, const Request& request) {
  Messages messages(steps);
  const auto fetched = fetchPrinterLines(steps, messages, request, true);
  if (!fetched) return messages.fail(fetched.error().message());
  steps.out() << handofftext::listing(fetched->lines);
  return 0;
}

int installAll(Steps& steps, const Request& request) { return install(steps, request, true); }
int installNamed(Steps& steps, const Request& request) { return install(steps, request, false); }
int removeNamed(Steps& steps, const Request& request) { return remove(steps, request, false); }
int removeAll(Steps& steps, const Request& request) { return remove(steps, request, true); }

}  // namespace launcher
