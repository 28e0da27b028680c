#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/ppd_generator.hpp"
#include "client/vantrosa/printer_json.hpp"
#include "support/errors/error.hpp"

// The install run: the user's selection and the saved printer records come
// in through two files in /tmp, every chosen printer becomes a CUPS queue,
// and the user is told how many.
namespace client {

// Written by the picker: one chosen names-file line per line.
inline constexpr const char* selectedPrinterNamesPath = "/tmp/installer-selected-printer-names.txt";

// The longest selection line, in bytes before its line feed.
inline constexpr std::size_t maxSelectionLineLength = 65535;

// The largest selection file and printers file the install run reads. The
// selection is a few lines; the printers file of even a very large print
// service stays far below its limit.
inline constexpr std::size_t maxSelectionFileSize = std::size_t{4} << 20;
inline constexpr std::size_t maxPrintersFileSize = std::size_t{256} << 20;

// The longest one run of the IPP-to-PPD tool may take.
inline constexpr std::chrono::seconds ppdToolTimeout{10};

// The chosen printers' names, in file order, duplicates kept. Lines may end
// in CR LF; lines that yield no name are skipped; one line longer than
// maxSelectionLineLength makes the whole file unreadable. Only a regular file
// of at most maxSelectionFileSize bytes is read, never one behind a symbolic
// link: the file sits in a world-writable folder and the run may be root's.
errors::Result<std::vector<std::string>> getSelectedPrinters(const std::string& path);

// The printer's name in a names-file line "Name [Description]": the line
// trimmed, without its last bracketed group (nested groups go with it) and
// the white space before it. A line that does not end in a group that
// closes is the name as a whole; the result may be empty.
std::string getPrinterName(std::string_view line);

// The saved printer records. Keys match without regard to case, unknown keys
// are ignored, and a file holding null gives no records. Only a regular file
// of at most maxPrintersFileSize bytes is read, never one behind a link.
errors::Result<std::vector<vantrosa::PrinterJSON>> getAllPrinters(const std::string& path);

// The records by exact name; of two records with one name the later wins.
std::unordered_map<std::string, vantrosa::PrinterJSON> getPrintersMap(
    const std::vector<vantrosa::PrinterJSON>& printers);

// Installs each printer in turn with one generator (ppdToolPath, 10 s) and
// returns how many were installed. A failed printer is logged and the loop
// goes on.
int configurePrinters(const std::vector<vantrosa::PrinterJSON>& printers);

}  // namespace client
