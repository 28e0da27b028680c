#include "client/handoff_files.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "support/fileio/fileio.hpp"
#include "support/textfmt/utf8.hpp"

namespace client {
namespace {

// Collects small writes into 4096-byte chunks. Once a write has failed every
// later write reports the same failure.
class BufferedFileWriter {
 public:
  BufferedFileWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) { buffer_.reserve(capacity); }

  errors::Status write(std::string_view bytes) {
    while (status_ && bytes.size() > capacity - buffer_.size()) {
      if (buffer_.empty()) {
        // Nothing waiting and more than a whole buffer: no point copying.
        status_ = fileio::writeAll(fd_, bytes, path_);
        return status_;
      }
      const size_t room = capacity - buffer_.size();
      buffer_.append(bytes.substr(0, room));
      bytes.remove_prefix(room);
      flush();
    }
    if (!status_) return status_;
    buffer_.append(bytes);
    return status_;
  }

  errors::Status flush() {
    if (status_ && !buffer_.empty()) status_ = fileio::writeAll(fd_, buffer_, path_);
    buffer_.clear();
    return status_;
  }

 private:
  static constexpr size_t capacity = 4096;
  int fd_;
  std::string path_;
  std::string buffer_;
  errors::Status status_;
};

}  // namespace

std::string jsonString(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string out = "\"";
  while (!text.empty()) {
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
  return out;
}

std::string printersJSON(const std::vector<vantrosa::PrinterJSON>& printers) {
  if (printers.empty()) return "null";
  std::string out = "[\n";
  for (size_t i = 0; i < printers.size(); ++i) {
    const vantrosa::PrinterJSON& printer = printers[i];
    out += "  {\n";
    out += fmt::format("    \"name\": {},\n", jsonString(printer.Name));
    out += fmt::format("    \"description\": {},\n", jsonString(printer.Description));
    out += fmt::format("    \"authMode\": {},\n", jsonString(printer.AuthMode));
    out += fmt::format("    \"serverURL\": {}\n", jsonString(printer.ServerURL));
    out += i + 1 < printers.size() ? "  },\n" : "  }\n";
  }
  out += "]";
  return out;
}

errors::Status savePrinterNames(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& path) {
  std::vector<vantrosa::PrinterJSON> sorted = printers;
  // std::string compares as unsigned bytes: capitals first, prefixes first.
  std::sort(sorted.begin(), sorted.end(),
            [](const vantrosa::PrinterJSON& a, const vantrosa::PrinterJSON& b) { return a.Name < b.Name; });

  errors::Result<fileio::ReplacementFile> file = fileio::ReplacementFile::create(path, 0666);
  if (!file) return errors::fail(errors::wrap(fmt::format("failed to create file {}", path), file.error()));

  BufferedFileWriter writer(file->fd(), path);
  for (const vantrosa::PrinterJSON& printer : sorted) {
    if (const errors::Status written = writer.write(fmt::format("{} [{}]\n", printer.Name, printer.Description));
        !written) {
      return errors::fail(
          errors::wrap(fmt::format("failed to write line for printer {}", printer.Name), written.error()));
    }
  }
  // A short list never fills the buffer, so this last flush may be the only
  // real write: a failure here must not pass for a saved file.
  if (const errors::Status flushed = writer.flush(); !flushed) {
    return errors::fail(errors::wrap(fmt::format("failed to write file {}", path), flushed.error()));
  }
  if (const errors::Status committed = file->commit(); !committed) {
    return errors::fail(errors::wrap(fmt::format("failed to create file {}", path), committed.error()));
  }
  return {};
}

errors::Status savePrinterData(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& path) {
  if (const errors::Status written = fileio::replaceFile(path, printersJSON(printers), 0644); !written) {
    return errors::fail(errors::wrap(fmt::format("failed to write JSON data to file {}", path), written.error()));
  }
  return {};
}

}  // namespace client
