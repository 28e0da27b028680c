#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"
#include "support/fileio/fileio.hpp"
#include "support/handoff/printer_record.hpp"
#include "support/handoff/printer_view.hpp"

// The printers file: the full printer records as JSON, written by the fetch
// run and read back by the install run.
namespace handoff {

// The largest printers file, shared by its writer and its readers: the fetch
// run never writes more, and the install run reads no more.
inline constexpr std::size_t maxPrintersFileSize = std::size_t{64} << 20;

// The largest record in it, as its text between the commas of the list.
// Readers hold one record's text at a time, so the writer never writes a
// larger one. The names file already bounds a printer's name and
// description; this bounds the rest, and their escaped form.
inline constexpr std::size_t maxPrinterRecordSize = std::size_t{1} << 20;

// Writes the printers, in their order, as the JSON of printersJSON, as a new
// file (mode 0644 less the mask) that replaces whatever was at `path`, like
// savePrinterNames. A list whose file would pass maxPrintersFileSize, or
// that holds a record larger than maxPrinterRecordSize, is refused, and
// `path` keeps what it held.
errors::Status savePrinterData(const std::vector<PrinterJSON>& printers, const std::string& path);

// savePrinterData in two steps, so that a caller can write several files
// before putting any in place: the new file written beside `path`, and then
// put in place. The lists count as one list, the first list's printers
// first.
errors::Result<fileio::ReplacementFile> writePrinterData(PrinterLists printers, const std::string& path);
errors::Result<fileio::ReplacementFile> writePrinterData(const std::vector<PrinterJSON>& printers,
                                                         const std::string& path);
errors::Status placePrinterData(fileio::ReplacementFile& file, const std::string& path);

// Called with each record of a printers file, in file order.
using PrinterVisitor = std::function<void(PrinterJSON&&)>;

// Reads a printers file from pieces of any size, holding at most one
// record's text (maxPrinterRecordSize) at a time, and hands each record to
// the visitor once it is read: what a reader keeps is its own choice, so a
// reader that wants a few records of a large file needs little memory. It
// takes and gives what reading the whole text at once does (a text that is
// not a list, such as "null", is read as a whole, within the same bound).
// After an error, the records visited so far came from a file that is not a
// printers file, and the caller drops them.
class PrintersFileReader {
 public:
  PrintersFileReader(std::string path, PrinterVisitor visit);  // `path` names the file in errors

  errors::Status feed(std::string_view piece);
  errors::Status finish();  // after the last piece

 private:
  enum class State { Start, Whole, ListStart, Record, AfterComma, End, Ignored };

  errors::Status keepRecordByte(char c);
  errors::Status endRecord();
  errors::Status decodeRecords(std::string_view json);
  errors::Error notAList(std::string_view what) const;

  std::string path_;
  PrinterVisitor visit_;
  State state_ = State::Start;
  std::string record_;     // the text of the record being read
  std::size_t depth_ = 0;  // containers open within the record
  bool inString_ = false;
  bool escaped_ = false;
  std::size_t offset_ = 0;  // bytes fed so far
};

// Hands each record of the printers file open at `fd` (named `path` in
// errors) to `visit`, read as PrintersFileReader reads, of a file of at most
// maxPrintersFileSize bytes.
errors::Status visitPrinters(int fd, const std::string& path, const PrinterVisitor& visit);

// Hands each record of the printers file's `content` to `visit`, as
// visitPrinters does.
errors::Status visitPrintersText(std::string_view content, const std::string& path, const PrinterVisitor& visit);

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
