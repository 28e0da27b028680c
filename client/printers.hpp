#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/ppd_generator.hpp"
#include "client/vantrosa/printer_json.hpp"
#include "support/errors/error.hpp"

// One chosen printer becomes one local CUPS queue that prints to the
// printer's IPP address at its print server (its name and address are
// support/handoff/queue.hpp's).
namespace client {

// Whether jobs need a user name and password: always, except for printers
// whose mode is exactly "standalone-none".
bool requiresAuthentication(std::string_view authMode);

// lpadmin's arguments (without the program name), one entry per argument:
// 13 entries, or 15 when `requireAuth` asks for credentials.
std::vector<std::string> lpadminArguments(const std::string& serverURL, const std::string& name,
                                          const std::string& location, const std::string& ppdPath,
                                          bool requireAuth);

// Creates or changes the queue with lpadmin from the search path. lpadmin's
// own output is discarded; a non-zero exit status is the error.
errors::Status addPrinterToCUPS(const std::string& serverURL, const std::string& name, const std::string& location,
                                const std::string& ppdPath, bool requireAuth);

// The whole sequence for one printer: device URI into the first entry of
// `toolArguments`, PPD, queue, and the PPD file removed again whatever
// lpadmin made of it.
errors::Status addPrinter(const std::string& serverURL, const PPDGenerator& generator,
                          std::vector<std::string>& toolArguments, const vantrosa::PrinterJSON& printer);

}  // namespace client
