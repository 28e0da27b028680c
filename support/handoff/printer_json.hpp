#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"
#include "support/handoff/printer_record.hpp"
#include "support/handoff/printer_view.hpp"

namespace handoff {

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
// each record's texts as views into large blocks kept here: a reply's texts
// are copied there once, side by side, and every ServerURL views the one
// copy of its server's URL. At 100,000 printers that costs no string per
// field, and less memory than the replies themselves (their keys, spaces
// and unknown fields are dropped). The records of earlier replies never move.
class PrinterReplies {
 public:
  // Reads `reply` and keeps its printers, each with ServerURL `serverURL`,
  // and returns them. A reply that does not decode keeps nothing, and fails
  // with decodePrinters' error.
  errors::Result<std::span<const PrinterView>> add(std::string_view reply, std::string serverURL);

  // The printers of every reply kept, one list per reply, in the order added.
  std::vector<std::span<const PrinterView>> lists() const;

 private:
  // A copy of `text` in the current block, or in a new one when it is full.
  std::string_view keep(std::string_view text);

  struct Reply {
    std::string serverURL;
    std::vector<PrinterView> printers;
  };
  std::deque<Reply> replies_;  // a deque: a kept server URL never moves
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;   // where the current block's free room starts
  std::size_t left_ = 0;   // its size
};

// A server-list object ({"servers": [texts]}; other keys ignored).
errors::Result<serversJSON> decodeServers(std::string_view json);

}  // namespace handoff
