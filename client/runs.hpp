#pragma once

#include <string>

#include "client/commandline/commandline.hpp"
#include "support/errors/error.hpp"

// The client's two runs, chosen by the command line's fetch switch.
namespace client {

// Build number shown in the usage text, the fetch banner and the User-Agent.
inline constexpr const char* buildNumber = VANTROSA_BUILD_NUMBER;

// The system's IPP-to-PPD tool; set by the entry's start-up before any run.
extern std::string ppdToolPath;

// Finds the print server, asks it for its servers and their printers and
// writes the names file and the printers file.
errors::Status fetchPrinters(const commandline::Options& options);

// Turns the user's selection into CUPS queues and reports the count.
errors::Status installPrinters(const commandline::Options& options);

}  // namespace client
