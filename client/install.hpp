#pragma once

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/install_budget.hpp"
#include "client/ppd_generator.hpp"
#include "client/vantrosa/printer_json.hpp"
#include "support/errors/error.hpp"

// The install run: the user's selection and the saved printer records come
// in through two files in /tmp (support/handoff has their formats), every
// chosen printer becomes a CUPS queue, and the user is told how many.
namespace client {

// The longest one run of the IPP-to-PPD tool may take.
inline constexpr std::chrono::seconds ppdToolTimeout{10};

// The records by exact name; of two records with one name the later wins.
std::unordered_map<std::string, vantrosa::PrinterJSON> getPrintersMap(
    const std::vector<vantrosa::PrinterJSON>& printers);

// Installs each printer in turn with one generator (ppdToolPath, 10 s) and
// returns how many were installed. A failed printer is logged and the loop
// goes on, until the run's budget (install_budget.hpp) is spent: then the
// rest are not tried, and the log says so.
int configurePrinters(const std::vector<vantrosa::PrinterJSON>& printers);
int configurePrinters(const std::vector<vantrosa::PrinterJSON>& printers, InstallBudget& budget);

}  // namespace client
