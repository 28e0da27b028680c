#pragma once

#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"
#include "support/handoff/printer_record.hpp"
#include "support/handoff/printer_view.hpp"

namespace vantrosa {

// One printer as a print server describes it; the hand-off files carry the
// same record on (support/handoff/printer_record.hpp).
using handoff::PrinterJSON;
using handoff::PrinterView;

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

// The printers of several replies, read as decodePrinters reads them, with
// each record's texts as views into the reply, which is kept here: a string
// that needed decoding (an escape, a stray byte) is kept decoded beside it,
// and every ServerURL views the one copy of its server's URL. Reading a
// reply copies no text, and the records of earlier replies never move.
class PrinterReplies {
 public:
  // Reads `reply` and keeps it with its printers, each with ServerURL
  // `serverURL`, and returns them. A reply that does not decode is not kept,
  // and fails with decodePrinters' error.
  errors::Result<std::span<const PrinterView>> add(std::string reply, std::string serverURL);

  // The printers of every reply kept, one list per reply, in the order added.
  std::vector<std::span<const PrinterView>> lists() const;

 private:
  struct Reply {
    Reply(std::string text, std::string serverURL);
    std::string text;
    std::string serverURL;
    std::vector<PrinterView> printers;
    std::deque<std::string> decoded;
  };
  std::deque<Reply> replies_;  // a deque: a kept reply never moves, whatever its size
};

// A server-list object ({"servers": [texts]}; other keys ignored).
errors::Result<serversJSON> decodeServers(std::string_view json);

}  // namespace vantrosa
