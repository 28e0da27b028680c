#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "client/vantrosa/printer_json.hpp"
#include "support/errors/error.hpp"

// The two files through which the fetch run hands the printers on: the names
// file (one display line per printer, for the picker) and the printers file
// (the full records as JSON, for the install run).
namespace client {

inline constexpr const char* printerNamesPath = "/tmp/installer-printer-names.txt";
inline constexpr const char* printerDataPath = "/tmp/installer-printers.json";

// Writes one "Name [Description]" line per printer, sorted by name byte by
// byte (printers of the same name in their list order), as a new file (mode
// 0666 less the file-creation mask) that replaces whatever was at `path`:
// the file lives in a world-writable folder and the client may run as root,
// so a link, a named pipe or another user's file planted there is replaced
// (where this process may replace it; see checkReplaceable), never written
// through. On failure `path` keeps what it held. The list itself keeps its
// order.
errors::Status savePrinterNames(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& path);

// Writes the printers, in their order, as the JSON of printersJSON, as a new
// file (mode 0644 less the mask) that replaces whatever was at `path`, like
// savePrinterNames.
errors::Status savePrinterData(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& path);

// Whether a process running as `self` may put a new file in the place of an
// entry owned by `entryOwner`, in a folder owned by `folderOwner`: in a
// folder with the sticky bit, as /tmp, only the entry's owner, the folder's
// owner and root may; elsewhere the folder's write access decides alone.
bool mayReplace(uid_t self, uid_t entryOwner, uid_t folderOwner, bool folderSticky);

// Fails, before anything is written, when something stands at `path` that
// this process may not replace by mayReplace: "cannot replace PATH: another
// user's file is in the way (owned by NAME, uid N); root must remove it".
// Nothing at `path`, or something this process may replace, is no error.
errors::Status checkReplaceable(const std::string& path);

// A text as a JSON string, quotes included: the usual escapes, "<", ">" and
// "&" as \u003c \u003e \u0026, U+2028 and U+2029 escaped, and every byte
// that is not part of valid UTF-8 as \ufffd.
std::string jsonString(std::string_view text);

// The printers file's content: an array indented by two spaces per level,
// every record with its four keys in order, no line feed at the end; "null"
// for an empty list.
std::string printersJSON(const std::vector<vantrosa::PrinterJSON>& printers);

}  // namespace client
