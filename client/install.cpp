#include "client/install.hpp"

#include <utility>

#include <fmt/format.h>

#include "client/dialogs.hpp"
#include "client/fetch.hpp"
#include "client/printers.hpp"
#include "client/runs.hpp"
#include "client/install_progress.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/queue.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/handoff/selection_file.hpp"
#include "support/bxlog/bxlog.hpp"
#include "support/textfmt/textfmt.hpp"

namespace client {

std::unordered_map<std::string, vantrosa::PrinterJSON> getPrintersMap(
    const std::vector<vantrosa::PrinterJSON>& printers) {
  std::unordered_map<std::string, vantrosa::PrinterJSON> byName;
  for (const vantrosa::PrinterJSON& printer : printers) byName.insert_or_assign(printer.Name, printer);
  return byName;
}

int configurePrinters(const std::vector<vantrosa::PrinterJSON>& printers, const InstallObserver& observer) {
  InstallBudget budget(InstallBudget::Clock::now(), maxRunTime, maxRunPPDBytes);
  return configurePrinters(printers, budget, observer);
}

int configurePrinters(const std::vector<vantrosa::PrinterJSON>& printers, InstallBudget& budget,
                      const InstallObserver& observer) {
  const PPDGenerator generator{.toolPath = ppdToolPath, .timeout = ppdToolTimeout, .budget = &budget};
  const auto tell = [&](handoff::InstallStep::Kind kind, std::size_t i, std::string detail) {
    if (observer) observer({kind, i + 1, printers.size(), printers[i].Name, std::move(detail)});
  };
  // The first entry is each printer's device URI, filled in by addPrinter.
  std::vector<std::string> toolArguments = {"", ""};
  int installed = 0;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (auto spent = budget.spent(InstallBudget::Clock::now())) {
      bxlog::Errorf("Stopped installing printers: {}; {} chosen printer(s) were not tried", *spent,
                    printers.size() - i);
      for (; i < printers.size(); ++i) tell(handoff::InstallStep::Kind::Failed, i, "not tried: " + *spent);
      break;
    }
    const vantrosa::PrinterJSON& printer = printers[i];
    tell(handoff::InstallStep::Kind::Starting, i, "");
    if (auto added = addPrinter(printer.ServerURL, generator, toolArguments, printer); !added) {
      bxlog::Errorf("Could not configure printer {}: {}", textfmt::ControlEscaped{printer.Name},
                    added.error().message());
      tell(handoff::InstallStep::Kind::Failed, i, added.error().message());
      continue;
    }
    tell(handoff::InstallStep::Kind::Installed, i, handoff::queueName(printer.Name));
    ++installed;
  }
  return installed;
}

errors::Status installPrinters(const commandline::Options& /*options*/) {
  bxlog::Supportf(" -------------- Installing printers -------------- ");

  auto names = handoff::getSelectedPrinters(handoff::selectedPrinterNamesPath);
  if (!names) {
    bxlog::Errorf("Error reading selected printers list: {}", names.error().message());
    notifyError("Could not find selected printer list");
    return std::unexpected(std::move(names.error()));
  }
  bxlog::Supportf("Loaded selected printers {}", textfmt::quote(handoff::selectedPrinterNamesPath));
  bxlog::Supportf("Selected printer names: {}", textfmt::escapeControlCharacters(textfmt::list(*names)));

  auto printers = handoff::getAllPrinters(handoff::printerDataPath);
  if (!printers) {
    bxlog::Errorf("Error reading saved printer data: {}\n", printers.error().message());
    notifyError("Could not find selected printer data");
    return std::unexpected(std::move(printers.error()));
  }
  bxlog::Supportf("Loaded printer data {}", textfmt::quote(handoff::printerDataPath));

  const auto byName = getPrintersMap(*printers);
  std::vector<vantrosa::PrinterJSON> selected;
  selected.reserve(names->size());
  for (const std::string& name : *names) {
    auto found = byName.find(name);
    selected.push_back(found != byName.end() ? found->second : vantrosa::PrinterJSON{});
  }
  logPrinters(selected, "user selection");

  const int installed = configurePrinters(selected, reportToStarter());
  if (installed != 0) {
    notifySuccess(installed);
  } else {
    notifyError("No printers could be installed.");
  }
  return {};
}

}  // namespace client
