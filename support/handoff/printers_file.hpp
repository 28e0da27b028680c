#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"
#include "support/fileio/fileio.hpp"
#include "support/handoff/printer_record.hpp"

// The printers file: the full printer records as JSON, written by the fetch
// run and read back by the install run.
namespace handoff {

// The largest printers file, shared by its writer and its readers: the fetch
// run never writes more, and the install run reads no more.
inline constexpr std::size_t maxPrintersFileSize = std::size_t{64} << 20;

// Writes the printers, in their order, as the JSON of printersJSON, as a new
// file (mode 0644 less the mask) that replaces whatever was at `path`, like
// savePrinterNames. A list whose file would pass maxPrintersFileSize is
// refused, and `path` keeps what it held.
errors::Status savePrinterData(const std::vector<PrinterJSON>& printers, const std::string& path);

// savePrinterData in two steps, so that a caller can write several files
// before putting any in place: the new file written beside `path`, and then
// put in place.
errors::Result<fileio::ReplacementFile> writePrinterData(const std::vector<PrinterJSON>& printers,
                                                         const std::string& path);
errors::Status placePrinterData(fileio::ReplacementFile& file, const std::string& path);

// The saved printer records. Keys match without regard to case, unknown keys
// are ignored, and a file holding null gives no records. Only a regular file
// of at most maxPrintersFileSize bytes is read, never one behind a link.
errors::Result<std::vector<PrinterJSON>> getAllPrinters(const std::string& path);

// The saved printer records in the printers file open at `fd` (named `path` in
// errors), read as getAllPrinters reads them.
errors::Result<std::vector<PrinterJSON>> readAllPrinters(int fd, const std::string& path);

// The records in the printers file's `content`; errors name the file `path`.
errors::Result<std::vector<PrinterJSON>> decodePrintersFile(std::string_view content, const std::string& path);

// A text as a JSON string, quotes included: the usual escapes, "<", ">" and
// "&" as \u003c \u003e \u0026, U+2028 and U+2029 escaped, and every byte
// that is not part of valid UTF-8 as \ufffd.
std::string jsonString(std::string_view text);

// The printers file's content: an array indented by two spaces per level,
// every record with its four keys in order, no line feed at the end; "null"
// for an empty list.
std::string printersJSON(const std::vector<PrinterJSON>& printers);

}  // namespace handoff
