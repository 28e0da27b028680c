#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"
#include "support/handoff/printer_record.hpp"

namespace vantrosa {

// One printer as a print server describes it; the hand-off files carry the
// same record on (support/handoff/printer_record.hpp).
using handoff::PrinterJSON;

// The reply to the server-list question: {"servers": [...]}.
struct serversJSON {
  std::vector<std::string> Servers;

  bool operator==(const serversJSON&) const = default;
};

// Lenient decoding shared by the API replies and the printers file:
// - bytes that are not UTF-8 read as U+FFFD instead of failing the document;
// - an object key matches a field's key exactly or, failing that, without
//   regard to letter case; when several keys match one field the last wins;
// - unknown keys are ignored; a missing key or a null value leaves the field
//   empty; a null document (or a null list) gives an empty result;
// - a document that is not one JSON value, or a known key holding a value of
//   another type, fails with a message that starts with "json: ".

// A JSON list of printer objects (a null item reads as an all-empty record).
errors::Result<std::vector<PrinterJSON>> decodePrinters(std::string_view json);

// A server-list object ({"servers": [texts]}; other keys ignored).
errors::Result<serversJSON> decodeServers(std::string_view json);

}  // namespace vantrosa
