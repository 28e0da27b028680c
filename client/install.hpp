#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/install_budget.hpp"
#include "client/ppd_generator.hpp"
#include "client/vantrosa/printer_json.hpp"
#include "support/errors/error.hpp"
#include "support/handoff/install_progress.hpp"

// The install run: the user's selection and the saved printer records come
// in through two files in /tmp (support/handoff has their formats), every
// chosen printer becomes a CUPS queue, and the user is told how many.
namespace client {

// The longest one run of the IPP-to-PPD tool may take.
inline constexpr std::chrono::seconds ppdToolTimeout{10};

// The records by exact name; of two records with one name the later wins.
std::unordered_map<std::string, vantrosa::PrinterJSON> getPrintersMap(
    const std::vector<vantrosa::PrinterJSON>& printers);

// Told of each printer as the loop starts on it and as it ends.
using InstallObserver = std::function<void(const handoff::InstallStep&)>;

// Installs each printer in turn with one generator (ppdToolPath, 10 s) and
// returns how many were installed. A failed printer is logged and the loop
// goes on, until the run's budget (install_budget.hpp) is spent: then the
// rest are not tried, and the log says so (and the observer, of each).
int configurePrinters(const std::vector<vantrosa::PrinterJSON>& printers, const InstallObserver& observer = {});
int configurePrinters(const std::vector<vantrosa::PrinterJSON>& printers, InstallBudget& budget,
                      const InstallObserver& observer = {});

}  // namespace client
