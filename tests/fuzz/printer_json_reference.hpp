#pragma once

// The decoder the replies were read with before the scanner of
// printer_json.cpp: an event reader on nlohmann's parser. Kept unchanged as
// the reference that the differential fuzz target holds the scanner to; no
// program links it.

#include <string_view>
#include <vector>

#include "support/errors/error.hpp"
#include "support/handoff/printer_json.hpp"

namespace handoff::reference {

errors::Result<std::vector<PrinterJSON>> decodePrinters(std::string_view json);
errors::Result<serversJSON> decodeServers(std::string_view json);

}  // namespace handoff::reference
