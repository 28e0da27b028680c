#pragma once

// The client reads the print server's replies with the decoder that the
// hand-off files share (support/handoff/printer_json.hpp), under the names
// its code has always used.

#include "support/handoff/printer_json.hpp"

namespace vantrosa {

using handoff::decodePrinters;
using handoff::decodeServers;
using handoff::PrinterJSON;
using handoff::PrinterReplies;
using handoff::PrinterView;
using handoff::serversJSON;

}  // namespace vantrosa
