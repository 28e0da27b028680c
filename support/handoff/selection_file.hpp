#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"
#include "support/handoff/names_file.hpp"

// The selection file as the install run reads it: the chosen names-file
// lines, one a line, and the printer name each stands for. The picker writes
// it (printer_lines.hpp has its order).
namespace handoff {

// The longest selection line, in bytes before its line feed. Every line of
// the names file may become one, so the names file's limit is this one.
inline constexpr std::size_t maxSelectionLineLength = maxNamesLineLength;

// The largest selection file. The picker writes some of the names file's
// lines, never more than the names file held.
inline constexpr std::size_t maxSelectionFileSize = maxNamesFileSize;

// The chosen printers' names, in file order, duplicates kept. Lines may end
// in CR LF; lines that yield no name are skipped; one line longer than
// maxSelectionLineLength makes the whole file unreadable. Only a regular file
// of at most maxSelectionFileSize bytes is read, never one behind a symbolic
// link: the file sits in a world-writable folder and the run may be root's.
errors::Result<std::vector<std::string>> getSelectedPrinters(const std::string& path);

// The chosen printers' names in the selection file open at `fd` (named `path`
// in errors), read as getSelectedPrinters reads them.
errors::Result<std::vector<std::string>> readSelectedPrinters(int fd, const std::string& path);

// The lines of the selection file open at `fd` (named `path` in errors), as
// readSelectedPrinters reads them, each without its line feed and the one
// carriage return before it, blank lines kept; a file of more than
// `maxBytes` bytes is refused. For a reader that hands the chosen lines on.
errors::Result<std::vector<std::string>> readSelectionLines(int fd, const std::string& path,
                                                            std::size_t maxBytes = maxSelectionFileSize);

// The printer's name in a names-file line "Name [Description]": the line
// trimmed, without its last bracketed group (nested groups go with it) and
// the white space before it. A line that does not end in a group that
// closes is the name as a whole; the result may be empty.
std::string getPrinterName(std::string_view line);

}  // namespace handoff
