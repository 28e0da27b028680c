#include "support/handoff/printers_file.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "support/fileio/fileio.hpp"
#include "support/handoff/buffered_file_writer.hpp"
#include "support/handoff/printer_json.hpp"
#include "support/textfmt/utf8.hpp"

namespace handoff {
namespace {

// The printers file is the larger of the two, written in fewer calls.
constexpr std::size_t printersChunkBytes = 64 * 1024;

// Printable ASCII that a JSON string of the file holds as it is: not the
// quote, the backslash, or what HTML reads (<, >, &).
constexpr std::array<bool, 256> plainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();

void appendJSONString(std::string& out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    // Plain printable ASCII goes over in one piece, told by one look a byte.
    const auto plain =
        std::ranges::find_if(text, [](char byte) { return !plainBytes[static_cast<unsigned char>(byte)]; });
    out.append(text.begin(), plain);
    text.remove_prefix(static_cast<size_t>(plain - text.begin()));
    if (text.empty()) break;
    const auto c = static_cast<unsigned char>(text.front());
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        // Escaped so that the text stays harmless when pasted into HTML.
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      text.remove_prefix(1);
      continue;
    }
    const size_t length = textfmt::utf8SequenceLength(text);
    if (length == 0) {
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    // Line and paragraph separators end a line in JavaScript.
    if (sequence == "\u2028") {
      out += "\\u2028";
    } else if (sequence == "\u2029") {
      out += "\\u2029";
    } else {
      out += sequence;
    }
    text.remove_prefix(length);
  }
  out += '"';
}

// One record of the printers file, with the line feed after it.
void appendPrinterRecord(std::string& out, const PrinterView& printer, bool last) {
  out += "  {\n    \"name\": ";
  appendJSONString(out, printer.Name);
  out += ",\n    \"description\": ";
  appendJSONString(out, printer.Description);
  out += ",\n    \"authMode\": ";
  appendJSONString(out, printer.AuthMode);
  out += ",\n    \"serverURL\": ";
  appendJSONString(out, printer.ServerURL);
  out += last ? "\n  }\n" : "\n  },\n";
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out;
  appendJSONString(out, text);
  return out;
}

std::string printersJSON(const std::vector<PrinterJSON>& printers) {
  if (printers.empty()) return "null";
  std::string out = "[\n";
  for (std::size_t i = 0; i < printers.size(); ++i) {
    appendPrinterRecord(out, viewOf(printers[i]), i + 1 == printers.size());
  }
  out += "]";
  return out;
}

namespace {

// The error of a list whose file would be larger than its readers take.
errors::Error overLimit() {
  return errors::Error(
      fmt::format("the printers file would hold more than its limit of {} bytes", maxPrintersFileSize));
}

errors::Error recordOverLimit(std::string_view printer) {
  return errors::Error(fmt::format("the printers file's record of printer {} would be larger than its limit of {} bytes",
                                   jsonString(printer), maxPrinterRecordSize));
}

// The text of printersJSON, written out chunk by chunk as it is made, and
// given up as soon as it would pass maxPrintersFileSize.
errors::Result<fileio::ReplacementFile> writePrintersJSON(PrinterLists printers, const std::string& path) {
  errors::Result<fileio::ReplacementFile> file = fileio::ReplacementFile::create(path, 0644);
  if (!file) return std::unexpected(std::move(file.error()));
  detail::BufferedFileWriter writer(file->fd(), path, printersChunkBytes);
  std::size_t left = 0;  // records still to write
  for (const std::span<const PrinterView> list : printers) left += list.size();
  // A failed write fails every later one, and the flush at the end tells.
  if (left == 0) {
    (void)writer.write("null");
  } else {
    (void)writer.write("[\n");
    std::size_t total = 2;
    std::string record;
    for (const std::span<const PrinterView> list : printers) {
      for (const PrinterView& printer : list) {
        const bool last = --left == 0;
        record.clear();
        appendPrinterRecord(record, printer, last);
        // What a reader holds of it: all but the indent before it, and the
        // comma and line feed after it (the last one keeps its line feed).
        if (record.size() - (last ? 2 : 4) > maxPrinterRecordSize) {
          return std::unexpected(recordOverLimit(printer.Name));
        }
        total += record.size();
        if (total + 1 > maxPrintersFileSize) return std::unexpected(overLimit());
        if (errors::Status written = writer.write(record); !written) return std::unexpected(written.error());
      }
    }
    (void)writer.write("]");
  }
  if (errors::Status flushed = writer.flush(); !flushed) return std::unexpected(flushed.error());
  return std::move(*file);
}

errors::Error writeError(const std::string& path, const errors::Error& cause) {
  return errors::wrap(fmt::format("failed to write JSON data to file {}", path), cause);
}

}  // namespace

errors::Result<fileio::ReplacementFile> writePrinterData(PrinterLists printers, const std::string& path) {
  errors::Result<fileio::ReplacementFile> file = writePrintersJSON(printers, path);
  if (!file) return std::unexpected(writeError(path, file.error()));
  return file;
}

errors::Result<fileio::ReplacementFile> writePrinterData(const std::vector<PrinterJSON>& printers,
                                                         const std::string& path) {
  const std::vector<PrinterView> views = viewsOf(printers);
  const std::span<const PrinterView> list(views);
  return writePrinterData(PrinterLists(&list, 1), path);
}

errors::Status placePrinterData(fileio::ReplacementFile& file, const std::string& path) {
  if (const errors::Status committed = file.commit(); !committed) {
    return std::unexpected(writeError(path, committed.error()));
  }
  return {};
}

errors::Status savePrinterData(const std::vector<PrinterJSON>& printers, const std::string& path) {
  errors::Result<fileio::ReplacementFile> file = writePrinterData(printers, path);
  if (!file) return std::unexpected(std::move(file.error()));
  return placePrinterData(*file, path);
}

errors::Result<std::vector<PrinterJSON>> readAllPrinters(int fd, const std::string& path) {
  std::vector<PrinterJSON> printers;
  const errors::Status read =
      visitPrinters(fd, path, [&printers](PrinterJSON&& printer) { printers.push_back(std::move(printer)); });
  if (!read) return std::unexpected(read.error());
  return printers;
}

errors::Result<std::vector<PrinterJSON>> getAllPrinters(const std::string& path) {
  const errors::Result<fileio::UniqueFd> file = fileio::openRegularFile(path, maxPrintersFileSize);
  if (!file) return std::unexpected(errors::wrap(fmt::format("failed to read file {}", path), file.error()));
  return readAllPrinters(file->get(), path);
}

errors::Result<std::vector<PrinterJSON>> decodePrintersFile(std::string_view content, const std::string& path) {
  std::vector<PrinterJSON> printers;
  const errors::Status read = visitPrintersText(
      content, path, [&printers](PrinterJSON&& printer) { printers.push_back(std::move(printer)); });
  if (!read) return std::unexpected(read.error());
  return printers;
}

}  // namespace handoff
