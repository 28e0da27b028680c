#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/handoff/printer_record.hpp"

namespace handoff {

// A printer record's four texts as views into wherever they are kept: the
// fetch run reads its records as views into the replies it keeps, so that
// 100,000 printers cost no string of their own each.
struct PrinterView {
  std::string_view Name;
  std::string_view Description;
  std::string_view AuthMode;
  std::string_view ServerURL;

  bool operator==(const PrinterView&) const = default;
};

inline PrinterView viewOf(const PrinterJSON& printer) {
  return {printer.Name, printer.Description, printer.AuthMode, printer.ServerURL};
}

// A record of its own, each text a string of the text's own length.
inline PrinterJSON recordOf(const PrinterView& printer) {
  return {std::string(printer.Name), std::string(printer.Description), std::string(printer.AuthMode),
          std::string(printer.ServerURL)};
}

inline std::vector<PrinterView> viewsOf(const std::vector<PrinterJSON>& printers) {
  std::vector<PrinterView> views;
  views.reserve(printers.size());
  for (const PrinterJSON& printer : printers) views.push_back(viewOf(printer));
  return views;
}

// The printers of a run in their order, as the lists they were read in (one
// per reply in the fetch run), so that none is copied into one long list.
using PrinterLists = std::span<const std::span<const PrinterView>>;

}  // namespace handoff
