#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/errors/error.hpp"
#include "support/fileio/fileio.hpp"
#include "support/handoff/printer_record.hpp"
#include "support/handoff/printer_view.hpp"

// The names file: one display line "Name [Description]" a printer, written by
// the fetch run, listed by the picker.
namespace handoff {

// The largest names file, shared by its writer and its reader: the fetch run
// never writes more, and the picker reads no more.
inline constexpr std::size_t maxNamesFileSize = std::size_t{16} << 20;

// The longest line of the names file, in bytes between line feeds: any line
// may be chosen and so become a line of the selection file, whose reader takes
// no longer one.
inline constexpr std::size_t maxNamesLineLength = 65535;

// Writes one "Name [Description]" line per printer, sorted by name byte by
// byte (printers of the same name in their list order), as a new file (mode
// 0666 less the file-creation mask) that replaces whatever was at `path`:
// the file lives in a world-writable folder and the client may run as root,
// so a link, a named pipe or another user's file planted there is replaced
// (where this process may replace it; see checkReplaceable), never written
// through. On failure `path` keeps what it held. The list itself keeps its
// order. A list whose file would break maxNamesFileSize or
// maxNamesLineLength is refused before anything is written, and the error
// names the file, the limit and, for a line, the printer.
errors::Status savePrinterNames(const std::vector<PrinterJSON>& printers, const std::string& path);

// savePrinterNames in two steps, so that a caller can write several files
// before putting any in place: the new file written beside `path`, and then
// put in place. The lists count as one list, the first list's printers
// first.
errors::Result<fileio::ReplacementFile> writePrinterNames(PrinterLists printers, const std::string& path);
errors::Result<fileio::ReplacementFile> writePrinterNames(const std::vector<PrinterJSON>& printers,
                                                          const std::string& path);
errors::Status placePrinterNames(fileio::ReplacementFile& file, const std::string& path);

}  // namespace handoff
