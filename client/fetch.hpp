#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "client/vantrosa/printer_json.hpp"

// The fetch run (client::fetchPrinters, declared with the other run in
// runs.hpp) and the log listing of a printer list that both runs use.
namespace client {

// Logs "Using N printer(s) from LABEL" and one numbered line per printer.
void logPrinters(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& label);
// The same for records read as views, as the fetch run reads them.
void logPrinterViews(std::span<const vantrosa::PrinterView> printers, const std::string& label);
// Appends the numbered line of one printer, as fmt formats
// "{:03d} - {} [{}] {}" of its place and its name, description and server
// URL, each text shown as textfmt::ControlEscaped shows it.
void appendPrinterLine(std::string& text, std::size_t place, const vantrosa::PrinterView& printer);

}  // namespace client
